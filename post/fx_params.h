// fx_params.h - parameter blocks of the timeline's layer slots, with their text form for "demo.segments".
// One class per layer kind; the frame render reads the public fields directly, the timeline file stores toString().
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// Base of every layer's parameter block. A fresh block (default constructor) has every field 0.
class FxLayerParams {
public:
    // Draws the block's edit widgets with Dear ImGui and writes edited values back (needs a current UI frame).
    virtual void editUI() = 0;
    // Resets every field to the class default, then reads the leading fields that the text holds.
    virtual void fromString(const std::string& text) = 0;
    // The block as space-separated text in the class's own field order.
    virtual std::string toString() = 0;
    // A new block of the same class with the same values; the caller owns it.
    virtual FxLayerParams* clone() = 0;
    virtual ~FxLayerParams() {}
};

class FxLayerGlowParams : public FxLayerParams {
public:
    float threshold[4] = {0, 0, 0, 0};
    float strength[4] = {0, 0, 0, 0};
    int32_t passes1 = 0;
    int32_t passes2 = 0;
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

class FxLayerAberrationParams : public FxLayerParams {
public:
    float strength = 0;
    float spread = 0;
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

class FxLayerRenderSetupParams : public FxLayerParams {
public:
    float aoRadius = 0;
    float aoBias = 0;
    float aoIntensity = 0;
    uint8_t hbao = 0;  // 0 or 1
    uint8_t ssr = 0;   // 0 or 1
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

class FxLayerTonemapParams : public FxLayerParams {
public:
    float gain[4] = {0, 0, 0, 0};
    float lift[4] = {0, 0, 0, 0};
    float contrast[4] = {0, 0, 0, 0};
    float gamma[4] = {0, 0, 0, 0};
    float exposure = 0;
    float blend = 0;
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

class FxLayerDOFParams : public FxLayerParams {
public:
    float size = 0;
    float farPlane = 0;
    float steepness = 0;
    float farDistance = 0;
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

// The block of every layer kind without parameters: no widgets, empty text.
class FxLayerDummyParams : public FxLayerParams {
public:
    void editUI() override;
    void fromString(const std::string& text) override;
    std::string toString() override;
    FxLayerParams* clone() override;
};

// Splits a parameter text at single spaces: empty pieces are dropped, except the last one, which is always kept.
std::vector<std::string> fx_params_split(const std::string& text);

// Counts the non-empty pieces of a parameter text that do not start with a number (they read as 0).
int fx_params_count_bad(const std::string& text);
