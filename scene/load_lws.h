// load_lws.h - LightWave scene (".lws", "LWSC") and motion ("LWMO") files read into a Scene: objects
// through the LightWave object import, null objects, cameras, optionally lights, and nine-channel motions;
// plus the surface textures that objects name, loaded once per run and shared.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct Scene;
struct Surface;
struct Texture;
class Object;
class Motion;

// Item kinds in the order the file format numbers them.
enum LwsItemKind { LWS_OBJECT = 1, LWS_LIGHT = 2, LWS_CAMERA = 3 };

// One key of a channel as written: span type turned into a MotionShape, up to five parameters.
struct LwsKey {
    double time = 0.0;
    float value = 0.0f;
    int shape = 3;  // MotionShape; linear by default
    float params[5] = {0, 0, 0, 0, 0};
};

// One channel of an item: 0-2 position, 3 heading, 4 pitch, 5 bank, 6-8 scale (as the file numbers them).
struct LwsEnvelope {
    uint32_t index = 0;
    uint32_t preBehaviour = 1;  // MotionBehaviour, constant by default
    uint32_t postBehaviour = 1;
    std::vector<LwsKey> keys;
};

// One object, light or camera of a file, with what the file says about it; much of it is read, not applied.
struct LwsItem {
    int kind = LWS_OBJECT;  // LwsItemKind
    std::string path;       // resolved object file; empty for null objects and motion files
    uint32_t number = 0;    // running count per kind (version < 4), else the id's low 28 bits
    uint32_t parent = 0;
    std::string name;
    std::vector<LwsEnvelope> envelopes;  // file order
    float pivot[3] = {0, 0, 0};
    bool pivotSet = false;
    float lightColor[3] = {1, 1, 1};
    float lightIntensity = 1.0f;
    uint32_t lightType = 0;  // 0 distant, 1 point, 2 spot
    uint32_t lightFalloffType = 0;
    float lightConeAngle = 45.0f;
    float lightEdgeAngle = 0.0f;
};

// Reads a scene or motion file (through the data layer) into a new Scene: every object item becomes an entity
// in file order (an empty object when it has no file or its file does not load), every camera is appended
// to the cameras and the last one is active, and lights are made only when withLights. Null when the file is
// missing, empty or not a LightWave scene.
Scene* scnLoadLWS(const char* path, bool withLights);

// The items of a scene or motion file's text (ending at its first NUL) in file order; object paths are
// resolved against the folder of scenePath. False when the text is not a LightWave scene.
bool lwsReadItems(const char* text, const char* scenePath, std::vector<LwsItem>* items);
// The object file to load: sceneFolder + the written path's file name when that file exists (archive or
// disk), otherwise the path as written.
std::string scnResolveObjectPath(const std::string& sceneFolder, const std::string& path);
// The item's motion (nine channels, the file's channels 3 and 4 exchanged), or null without envelopes.
Motion* scnCreateMotionV7(const LwsItem& item);

// Loads the textures named by slots 0 and 1 of every surface of the object's geometry from
// "zq_demo/scenes/ziemia/" (the .pvr form first, then the named image); a file loaded once in the run is
// shared by every later surface that names it. Nothing for null or mesh-less objects.
void scnLoadObjectTextures(Object* object);
// Stores a texture in one of the surface's SURFACE_TEXTURE_SLOTS slots; another slot logs and stores nothing.
void srfSetTexture(Surface* surface, int slot, Texture* texture);
