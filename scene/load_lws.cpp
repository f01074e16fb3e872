// load_lws.cpp - the scene text as a tree of lines and blocks, one pass over its top-level lines into items,
// then the items turned into entities with their motions. Numbers are read here, never by a reader that
// throws: a field that is not a number costs its line (logged), nothing more.
#include "scene/load_lws.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <utility>

#include "core/data.h"
#include "core/log.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "scene/entity.h"
#include "scene/load_lwo.h"
#include "scene/motion.h"
#include "scene/scene.h"

// Blocks nest one or two levels in real files; far deeper nesting is a damaged file, not a scene.
static const int LWS_MAX_DEPTH = 256;
// Where the object surface textures live.
static const char LWS_TEXTURE_FOLDER[] = "zq_demo/scenes/ziemia/";

namespace LWS {

// One line of the file; a line opened with '{' holds the block's lines as children.
struct Element {
    std::string keyword;
    std::string text;
    std::vector<Element> children;

    enum Result { BLOCK_END, STOP, CUT };
    // Reads lines at *cursor into children up to the end of this block or of the text; STOP when the
    // reading of the whole file ends (a '}' outside any block, or nesting past LWS_MAX_DEPTH); CUT when the
    // text ends inside a block (a file cut short: what it holds is kept).
    Result Parse(const char** cursor, int depth = 0);
};

static bool isLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r' || c == '\f'; }
static bool isBlank(char c) { return c == ' ' || c == '\t'; }

static const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) p++;
    return p;
}

static const char* skipToLineEnd(const char* p)
{
    while (!isLineEnd(*p)) p++;
    return p;
}

// Past the line end and every CR and LF after it.
static const char* nextLine(const char* p)
{
    if (*p != '\0') p++;
    while (*p == '\r' || *p == '\n') p++;
    return p;
}

// Skips the plugin's own lines up to and including the first that starts with "EndPlugin".
static const char* skipPlugin(const char* p)
{
    p = skipToLineEnd(p);
    while (*p != '\0') {
        p = skipBlanks(nextLine(p));
        bool end = strncmp(p, "EndPlugin", 9) == 0;
        p = skipToLineEnd(p);
        if (end) break;
    }
    return nextLine(p);
}

Element::Result Element::Parse(const char** cursor, int depth)
{
    const char* p = *cursor;
    Result result = BLOCK_END;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        if (*p == '\0') {
            if (depth > 0) result = CUT;
            break;
        }
        if (*p == '}') {
            // Ends this block; outside any block it ends the text, and the reading stops here.
            p = nextLine(skipToLineEnd(p));
            break;
        }
        bool block = *p == '{';
        if (block) p = skipBlanks(p + 1);
        Element line;
        const char* k = p;
        while (!isLineEnd(*p) && !isBlank(*p)) p++;
        line.keyword.assign(k, p);
        if (line.keyword == "Plugin") {
            LOG_I("LWS::Element::Parse", 127, "LWS: Skipping over plugin-specific data\\n");
            p = skipPlugin(p);
        } else {
            p = skipBlanks(p);
            const char* t = p;
            p = skipToLineEnd(p);
            line.text.assign(t, p);
            p = nextLine(p);
        }
        if (block) {
            if (depth + 1 >= LWS_MAX_DEPTH) {
                LOG_E("LWS::Element::Parse", 141, "LWS: Blocks nested deeper than %d levels, reading ends",
                      LWS_MAX_DEPTH);
                result = STOP;
                break;
            }
            Result inner = line.Parse(&p, depth + 1);
            children.push_back(std::move(line));
            if (inner == STOP || inner == CUT) {
                result = inner;
                break;
            }
        } else {
            children.push_back(std::move(line));
        }
    }
    *cursor = p;
    return result;
}

}  // namespace LWS

using LWS::Element;

// ---- numbers ----

// Decimal digits at *p (no sign; none gives 0); values past the u32 range stay at its maximum.
static uint32_t lwsReadDecimal(const char** cursor)
{
    const char* p = *cursor;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (uint64_t)(*p - '0');
        if (v > UINT32_MAX) v = UINT32_MAX;
        p++;
    }
    *cursor = p;
    return (uint32_t)v;
}

static int lwsHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hexadecimal digits at *p (none gives 0); longer numbers keep their low 32 bits.
static uint32_t lwsReadHex(const char** cursor)
{
    const char* p = *cursor;
    uint32_t v = 0;
    for (int d; (d = lwsHexDigit(*p)) >= 0; p++) v = (v << 4) | (uint32_t)d;
    *cursor = p;
    return v;
}

static bool lwsIsDigit(char c) { return c >= '0' && c <= '9'; }

// True when text starts with the lower-case word in any case.
static bool lwsStartsNoCase(const char* text, const char* word)
{
    for (; *word; text++, word++)
        if (*text == '\0' || (*text | 0x20) != *word) return false;
    return true;
}

// A real at *p: optional sign, digits with '.' or ',' as the decimal separator, optional exponent, or
// "nan", "inf", "infinity" in any case. False (and *p unchanged) when the text does not start with a digit
// or a separator followed by a digit, or when an exponent has no digits.
static bool lwsReadReal(const char** cursor, float* out)
{
    const char* p = *cursor;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (lwsStartsNoCase(p, "nan")) {
        *out = negative ? -NAN : NAN;
        *cursor = p + 3;
        return true;
    }
    if (lwsStartsNoCase(p, "inf")) {
        p += lwsStartsNoCase(p, "infinity") ? 8 : 3;
        *out = negative ? -INFINITY : INFINITY;
        *cursor = p;
        return true;
    }
    bool separatorFirst = (*p == '.' || *p == ',') && lwsIsDigit(p[1]);
    if (!lwsIsDigit(*p) && !separatorFirst) return false;
    // The number in the form std::from_chars reads: '.' as separator, no sign.
    std::string number;
    while (lwsIsDigit(*p)) number += *p++;
    if ((*p == '.' || *p == ',') && lwsIsDigit(p[1])) {
        number += '.';
        p++;
        while (lwsIsDigit(*p)) number += *p++;
    }
    bool negativeExponent = false;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        negativeExponent = *e == '-';
        if (*e == '-' || *e == '+') e++;
        if (!lwsIsDigit(*e)) return false;
        number += 'e';
        if (negativeExponent) number += '-';
        while (lwsIsDigit(*e)) number += *e++;
        p = e;
    }
    double v = 0.0;
    std::from_chars_result r = std::from_chars(number.data(), number.data() + number.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        v = negativeExponent ? 0.0 : INFINITY;
    else if (r.ec != std::errc())
        return false;
    float f = v > (double)FLT_MAX ? INFINITY : (float)v;
    *out = negative ? -f : f;
    *cursor = p;
    return true;
}

// Reads count reals, each after blanks; false when one of them is not a number.
static bool lwsReadReals(const char** cursor, float* out, int count)
{
    for (int i = 0; i < count; i++) {
        *cursor = LWS::skipBlanks(*cursor);
        if (!lwsReadReal(cursor, &out[i])) return false;
    }
    return true;
}

static void lwsBadNumber(const char* func, int line, const Element& e)
{
    LOG_E(func, line, "LWS: Not a number in '%s %s', line ignored", e.keyword.c_str(), e.text.c_str());
}

// ---- envelopes ----

// One "Key" line: value, time, span type, and the parameters the span type has; false when malformed.
static bool lwsReadKey(const char* p, LwsKey* key)
{
    float value = 0.0f, time = 0.0f;
    if (!lwsReadReals(&p, &value, 1) || !lwsReadReals(&p, &time, 1)) return false;
    p = LWS::skipBlanks(p);
    uint32_t span = lwsReadDecimal(&p);
    int count = 0;
    switch (span) {
    case 0:
        key->shape = MOT_TCB;
        count = 5;
        break;
    case 1:
    case 2:
        key->shape = MOT_HERMITE;
        count = 5;
        break;  // a 1D Bezier span evaluates exactly as Hermite
    case 3: key->shape = MOT_LINEAR; break;
    case 4: key->shape = MOT_STEPPED; break;
    case 5:
        key->shape = MOT_BEZIER2;
        count = 4;
        break;
    default:
        LOG_E("ReadEnvelope", 412, "LWS: Unknown span type\\n");
        key->shape = MOT_LINEAR;
        break;
    }
    if (!lwsReadReals(&p, key->params, count)) return false;
    key->value = value;
    key->time = time;
    return true;
}

static void ReadEnvelope(const Element& element, LwsEnvelope* envelope)
{
    if (element.children.empty()) {
        LOG_E("ReadEnvelope", 396, "LWS: Envelope descriptions must not be empty");
        return;
    }
    // The first line is the key count; the keys actually read are the "Key" lines.
    for (size_t c = 1; c < element.children.size(); c++) {
        const Element& line = element.children[c];
        const char* p = line.text.c_str();
        if (line.keyword == "Key") {
            LwsKey key;
            if (lwsReadKey(p, &key))
                envelope->keys.push_back(key);
            else
                lwsBadNumber("ReadEnvelope", 405, line);
        } else if (line.keyword == "Behaviors") {
            p = LWS::skipBlanks(p);
            envelope->preBehaviour = lwsReadDecimal(&p);
            p = LWS::skipBlanks(p);
            envelope->postBehaviour = lwsReadDecimal(&p);
        }
    }
}

// An old motion block after its "...Motion" line at lines[*position]: a channel count, then per channel a
// key count and that many lines whose first number is a key value. The block gives no key times: key k of
// a channel is put at time k so that the keys ascend. False when the lines run out first.
static bool ReadEnvelope_Old(const std::vector<Element>& lines, size_t* position, LwsItem* item)
{
    size_t i = *position;
    bool complete = false;
    if (i + 1 < lines.size()) {
        const char* p = lines[++i].keyword.c_str();
        uint32_t channels = lwsReadDecimal(&p);
        complete = true;
        for (uint32_t c = 0; c < channels && complete; c++) {
            if (i + 1 >= lines.size()) {
                complete = false;
                break;
            }
            item->envelopes.emplace_back();
            LwsEnvelope* envelope = &item->envelopes.back();
            envelope->index = c;
            p = lines[++i].keyword.c_str();
            uint32_t keys = lwsReadDecimal(&p);
            for (uint32_t k = 0; k < keys; k++) {
                if (i + 1 >= lines.size()) {
                    complete = false;
                    break;
                }
                const Element& line = lines[++i];
                p = line.keyword.c_str();
                LwsKey key;
                key.time = (double)k;
                if (lwsReadReal(&p, &key.value))
                    envelope->keys.push_back(key);
                else
                    lwsBadNumber("ReadEnvelope_Old", 455, line);
            }
        }
    }
    *position = i;
    if (!complete)
        LOG_E("ReadEnvelope_Old", 438, "LWS: Encountered unexpected end of file while parsing object motion\\n");
    return complete;
}

// ---- the keyword pass ----

std::string scnResolveObjectPath(const std::string& sceneFolder, const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) slash = path.rfind('\\');
    if (slash == std::string::npos) return path;
    std::string candidate = sceneFolder + path.substr(slash + 1);
    return dataFileSize(candidate.c_str()) == 0 ? path : candidate;
}

static std::string lwsSceneFolder(const char* scenePath)
{
    std::string path = scenePath ? scenePath : "";
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The state of one pass over a file's lines.
struct LwsReader {
    std::vector<LwsItem>* items;
    std::string folder;
    uint32_t version = 0;
    bool motionFile = false;
    uint32_t counts[4] = {0, 0, 0, 0};  // running numbers by kind
    int firstFrame = 0, lastFrame = 0;

    LwsItem* current() { return items->empty() ? nullptr : &items->back(); }
    LwsItem* currentOf(int kind)
    {
        LwsItem* item = current();
        return item && item->kind == kind ? item : nullptr;
    }

    // A new item; from version 4 its number is the id at *p (low 28 bits), else the running count.
    LwsItem* add(int kind, const char** p, bool hasId)
    {
        items->emplace_back();
        LwsItem* item = &items->back();
        item->kind = kind;
        item->number = counts[kind]++;
        if (hasId && version >= 4) {
            item->number = lwsReadHex(p) & 0x0FFFFFFFu;
            *p = LWS::skipBlanks(*p);
        }
        return item;
    }

    // Looks at one top-level line; false when the reading of the file ends here.
    bool line(const std::vector<Element>& lines, size_t* position);
};

void lwsUnexpected(const char* keyword) { LOG_E("scnLoadLWS", 212, "LWS: Unexpected keyword: \'%s\'", keyword); }

bool LwsReader::line(const std::vector<Element>& lines, size_t* position)
{
    const Element& e = lines[*position];
    const std::string& k = e.keyword;
    const char* p = e.text.c_str();
    LwsItem* item = current();
    if (k == "FirstFrame") {
        firstFrame = (int)lwsReadDecimal(&p) - 1;
    } else if (k == "LastFrame") {
        lastFrame = (int)lwsReadDecimal(&p) - 1;
    } else if (k == "LoadObjectLayer") {
        lwsReadDecimal(&p);  // the layer
        p = LWS::skipBlanks(p);
        LwsItem* object = add(LWS_OBJECT, &p, true);
        object->path = scnResolveObjectPath(folder, LWS::skipBlanks(p));
    } else if (k == "LoadObject") {
        LwsItem* object = add(LWS_OBJECT, &p, true);
        object->path = scnResolveObjectPath(folder, p);
    } else if (k == "AddNullObject") {
        LwsItem* object = add(LWS_OBJECT, &p, true);
        object->name = p;
    } else if (k == "Channel") {
        if (!item && motionFile) {
            item = add(LWS_OBJECT, &p, false);
            item->name = e.text;
        }
        if (!item) {
            lwsUnexpected("Channel");
            return true;
        }
        item->envelopes.emplace_back();
        item->envelopes.back().index = lwsReadDecimal(&p);
    } else if (k == "Envelope") {
        if (!item || item->envelopes.empty()) {
            lwsUnexpected("Envelope");
            return true;
        }
        ReadEnvelope(e, &item->envelopes.back());
    } else if (k == "ObjectMotion" || k == "CameraMotion" || k == "LightMotion") {
        if (version >= 3) return true;
        if (!item) {
            lwsUnexpected(k.c_str());
            return true;
        }
        return ReadEnvelope_Old(lines, position, item);
    } else if (k == "Pre/PostBehavior") {
        if (version != 2) return true;
        if (!item) {
            lwsUnexpected("Pre/PostBehavior");
            return true;
        }
        for (LwsEnvelope& envelope : item->envelopes) {
            p = LWS::skipBlanks(p);
            envelope.preBehaviour = lwsReadDecimal(&p);
            p = LWS::skipBlanks(p);
            envelope.postBehaviour = lwsReadDecimal(&p);
        }
    } else if (k == "ParentItem") {
        if (!item)
            lwsUnexpected("ParentItem");
        else
            item->parent = lwsReadHex(&p);
    } else if (k == "ParentObject") {
        if (version >= 3) return true;
        if (!item)
            lwsUnexpected("ParentObject");
        else
            item->parent = lwsReadDecimal(&p) | (1u << 28);
    } else if (k == "AddCamera") {
        add(LWS_CAMERA, &p, true);
    } else if (k == "CameraName") {
        if (LwsItem* camera = currentOf(LWS_CAMERA))
            camera->name = p;
        else
            lwsUnexpected("CameraName");
    } else if (k == "AddLight") {
        add(LWS_LIGHT, &p, true);
    } else if (k == "LightName" || k == "LightIntensity" || k == "LgtIntensity" || k == "LightType" ||
               k == "LightFalloffType" || k == "LightConeAngle" || k == "LightEdgeAngle" || k == "LightColor") {
        LwsItem* light = currentOf(LWS_LIGHT);
        bool intensity = k == "LgtIntensity" || k == "LightIntensity";
        if (!light) {
            lwsUnexpected(intensity ? "LightIntensity" : k.c_str());
            return true;
        }
        bool ok = true;
        if (k == "LightName")
            light->name = p;
        else if (intensity)
            ok = lwsReadReal(&p, &light->lightIntensity);
        else if (k == "LightType")
            light->lightType = lwsReadDecimal(&p);
        else if (k == "LightFalloffType")
            light->lightFalloffType = lwsReadDecimal(&p);
        else if (k == "LightConeAngle")
            ok = lwsReadReal(&p, &light->lightConeAngle);
        else if (k == "LightEdgeAngle")
            ok = lwsReadReal(&p, &light->lightEdgeAngle);
        else {
            float rgb[3];
            ok = lwsReadReals(&p, rgb, 3);
            if (ok) memcpy(light->lightColor, rgb, sizeof(rgb));
        }
        if (!ok) lwsBadNumber("scnLoadLWS", 330, e);
    } else if (k == "PivotPosition" || k == "PivotPoint") {
        if (!item) {
            lwsUnexpected("PivotPosition");
            return true;
        }
        float pivot[3];
        if (lwsReadReals(&p, pivot, 3)) {
            memcpy(item->pivot, pivot, sizeof(pivot));
            item->pivotSet = true;
        } else {
            lwsBadNumber("scnLoadLWS", 343, e);
        }
    }
    return true;
}

}  // namespace

bool lwsReadItems(const char* text, const char* scenePath, std::vector<LwsItem>* items)
{
    items->clear();
    Element root;
    const char* cursor = text ? text : "";
    bool cut = root.Parse(&cursor) == Element::CUT;
    const std::vector<Element>& lines = root.children;
    if (lines.empty() || (lines[0].keyword != "LWSC" && lines[0].keyword != "LWMO")) {
        LOG_E("scnLoadLWS", 171, "LWS: Not a LightWave scene, magic tag LWSC not found\\n");
        return false;
    }
    if (cut)
        LOG_W("scnLoadLWS", 173, "LWS: %s ends inside a block: the file is cut short, what it holds is read",
              scenePath ? scenePath : "");
    LwsReader reader;
    reader.items = items;
    reader.folder = lwsSceneFolder(scenePath);
    reader.motionFile = lines[0].keyword == "LWMO";
    if (lines.size() > 1) {
        const char* p = lines[1].keyword.c_str();
        reader.version = lwsReadDecimal(&p);
        LOG_I("scnLoadLWS", 181, "LWS file format version is %s ", lines[1].keyword.c_str());
    }
    for (size_t i = 1; i < lines.size(); i++)
        if (!reader.line(lines, &i)) break;
    return true;
}

// ---- building ----

Motion* scnCreateMotionV7(const LwsItem& item)
{
    if (item.envelopes.empty()) return nullptr;
    MotionV7* motion = new MotionV7();
    for (int c = 0; c < 9; c++) motion->channel[c] = motCreateEnvelope();
    for (const LwsEnvelope& source : item.envelopes) {
        if (source.index >= 9) {
            LOG_W("scnCreateMotionV7", 520, "LWS: Channel %u is not one of the nine channels 0-8, dropped",
                  source.index);
            continue;
        }
        MotionEnvelope* envelope = motCreateEnvelope();
        if (!envelope) continue;
        envelope->preBehaviour = (int)source.preBehaviour;
        envelope->postBehaviour = (int)source.postBehaviour;
        MotionKey* last = nullptr;
        for (const LwsKey& k : source.keys) {
            // Appended after the last key directly: the keys of long channels are not walked again.
            MotionKey* key = (MotionKey*)calloc(1, sizeof(MotionKey));
            if (!key) break;
            key->value = k.value;
            key->time = (float)k.time;
            key->shape = k.shape;
            if (k.shape == MOT_TCB) {
                key->tension = k.params[0];
                key->continuity = k.params[1];
                key->bias = k.params[2];
                key->param[0] = k.params[3];
                key->param[1] = k.params[4];
            } else if (k.shape == MOT_HERMITE) {
                key->param[0] = k.params[3];
                key->param[1] = k.params[4];
            } else if (k.shape == MOT_BEZIER2) {
                for (int i = 0; i < 4; i++) key->param[i] = k.params[i];
            }
            key->prev = last;
            if (last)
                last->next = key;
            else
                envelope->first = key;
            last = key;
            envelope->keyCount++;
        }
        // The file numbers heading 3 and pitch 4; the motion keeps pitch in 3 and heading in 4.
        uint32_t position = source.index == 3 ? 4 : source.index == 4 ? 3 : source.index;
        motFreeEnvelope(motion->channel[position]);
        motion->channel[position] = envelope;
    }
    return motion;
}

static Light* lwsCreateLight(const LwsItem& item)
{
    Light* light;
    if (item.lightType == 2)
        light = entCreateLightSpot(item.lightEdgeAngle, true);
    else if (item.lightType == 1)
        light = entCreateLightPoint(100.0f, true);
    else
        light = entCreateLightDirectional(10.0f, 10.0f, true);
    if (!light) return nullptr;
    for (int c = 0; c < 3; c++) light->diffuse[c] = item.lightColor[c];
    light->diffuse[3] = 1.0f;
    return light;
}

Scene* scnLoadLWS(const char* path, bool withLights)
{
    char* text = path ? (char*)dataLoadFile(path) : nullptr;
    if (!text) {
        LOG_E("scnLoadLWS", 160, "Failed to open LWS file : %s ", path ? path : "(null)");
        return nullptr;
    }
    std::vector<LwsItem> items;
    bool ok = lwsReadItems(text, path, &items);
    free(text);
    if (!ok) return nullptr;
    Scene* scene = scnCreate();
    if (!scene) return nullptr;
    for (const LwsItem& item : items) {
        if (item.kind == LWS_OBJECT) {
            Object* object = item.path.empty() ? nullptr : entLoadLWO(item.path.c_str());
            if (!object) object = entCreateEmptyObject();
            if (!object) continue;
            object->motion = scnCreateMotionV7(item);
            scnAddEntity(scene, object);
        } else if (item.kind == LWS_CAMERA) {
            Camera* camera = entCreateCamera(90.0f);
            if (!camera) continue;
            camera->aspect = g_renderHeight > 0 ? (float)g_renderWidth / (float)g_renderHeight : 0.0f;
            camera->motion = scnCreateMotionV7(item);
            ptrArrayPush(&scene->cameras, camera);
            scene->activeCamera = camera;
        } else if (item.kind == LWS_LIGHT && withLights) {
            Light* light = lwsCreateLight(item);
            if (!light) continue;
            light->motion = scnCreateMotionV7(item);
            scnAddLight(scene, light);
        }
    }
    return scene;
}

// ---- surface textures ----

namespace {
struct LwsCachedTexture {
    std::string path;
    Texture* texture;
};
// Every texture loaded in the run, newest first; never released.
std::vector<LwsCachedTexture>* lwsTextureCache()
{
    static std::vector<LwsCachedTexture>* cache = new std::vector<LwsCachedTexture>;
    return cache;
}
}  // namespace

static Texture* lwsWrapImage(Image* image)
{
    Texture* texture = (Texture*)calloc(1, sizeof(Texture));
    if (!texture) {
        imgFree(image);
        return nullptr;
    }
    texture->kind = TXT_2D;
    texture->images[0] = image;
    return texture;
}

// The .pvr form of the path first, then the named image with CPU mip levels; null when neither loads.
static Texture* lwsLoadTexture(const std::string& path)
{
    size_t dot = path.rfind('.');
    std::string pvr = dot == std::string::npos ? path : path.substr(0, dot + 1) + "pvr";
    if (Image* image = imgLoadPVR(pvr.c_str())) return lwsWrapImage(image);
    Image* image = imgLoadType(path.c_str(), IMG_RGBA8);
    if (!image) return nullptr;
    Texture* texture = lwsWrapImage(image);
    if (texture) txtGenerateMipmaps(texture);
    return texture;
}

void scnLoadObjectTextures(Object* object)
{
    if (!object || !object->geometry) return;
    Geometry* g = object->geometry;
    std::vector<LwsCachedTexture>* cache = lwsTextureCache();
    for (uint32_t s = 0; s < g->surfaceCount; s++) {
        Surface* surface = g->surfaces[s];
        for (int slot = 0; slot < 2; slot++) {
            if (!surface->textureName[slot] || surface->texture[slot]) continue;
            std::string path = std::string(LWS_TEXTURE_FOLDER) + surface->textureName[slot];
            Texture* texture = nullptr;
            for (const LwsCachedTexture& entry : *cache) {
                if (entry.path == path) {
                    texture = entry.texture;
                    break;
                }
            }
            if (texture) {
                const Image* image = texture->images[0];
                LOG_I("scnLoadObjectTextures", 598, "  cached texture %s (%dx%d) for surface:%d\\n",
                      surface->textureName[slot], image ? image->width : 0, image ? image->height : 0, (int)s);
            } else {
                texture = lwsLoadTexture(path);
                if (!texture) {
                    LOG_E("scnLoadObjectTextures", 611, "  failed to load texture:%s\\n", path.c_str());
                    continue;
                }
                txtSetupForGL(texture);
                txtFreeImageData(texture);
                cache->insert(cache->begin(), LwsCachedTexture{path, texture});
            }
            srfSetTexture(surface, slot, texture);
        }
    }
}

void srfSetTexture(Surface* surface, int slot, Texture* texture)
{
    if (!surface) return;
    if (slot < 0 || slot >= SURFACE_TEXTURE_SLOTS) {
        LOG_E("srfSetTexture", 84, "Surface:<%s>, Texture unit %d invalid. Max = %d",
              surface->name ? surface->name : "", slot, SURFACE_TEXTURE_SLOTS);
        return;
    }
    surface->texture[slot] = texture;
}
