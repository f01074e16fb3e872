// fx_params.cpp - the layer parameter blocks: defaults, text form, copies and edit widgets.
// Text is parsed with atof/atoi, so the C locale's '.' must stay the decimal sign (never setlocale(LC_ALL, "")).
#include "post/fx_params.h"

#include <imgui.h>  // edit widgets only; nothing here needs a renderer
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Colour wheels go beyond 1 (gain, strength), so the editor must not clamp to 0..1.
const ImGuiColorEditFlags kWheelFlags = ImGuiColorEditFlags_HDR | ImGuiColorEditFlags_Float;

// Every toString formats into this much, as the file format always has: longer texts are cut.
const size_t kTextSize = 256;

float pieceFloat(const std::vector<std::string>& pieces, size_t k, float fallback)
{
    return pieces.size() > k ? (float)atof(pieces[k].c_str()) : fallback;
}

int32_t pieceInt(const std::vector<std::string>& pieces, size_t k, int32_t fallback)
{
    return pieces.size() > k ? atoi(pieces[k].c_str()) : fallback;
}

uint8_t pieceFlag(const std::vector<std::string>& pieces, size_t k, uint8_t fallback)
{
    return pieces.size() > k ? (atoi(pieces[k].c_str()) != 0 ? 1 : 0) : fallback;
}

void readFloats(const std::vector<std::string>& pieces, size_t first, float* out, int n, float fallback)
{
    for (int i = 0; i < n; i++) out[i] = pieceFloat(pieces, first + i, fallback);
}

// A typed-in slider value can lie far outside int range; converting that directly would be undefined.
int32_t sliderToInt(float v)
{
    if (!(v > (float)INT_MIN)) return INT_MIN;
    if (!(v < (float)INT_MAX)) return INT_MAX;
    return (int32_t)v;
}

// The pass counts are edited through a float copy and written back truncated toward zero.
void sliderIntAsFloat(const char* label, int32_t* value, float vmin, float vmax)
{
    float v = (float)*value;
    if (ImGui::SliderFloat(label, &v, vmin, vmax, "%.0f", 0)) *value = sliderToInt(v);
}

void checkboxFlag(const char* label, uint8_t* flag)
{
    bool on = *flag != 0;
    if (ImGui::Checkbox(label, &on)) *flag = on ? 1 : 0;
}

}  // namespace

std::vector<std::string> fx_params_split(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t pos = 0;
    size_t space;
    while (pos < text.size() && (space = text.find(' ', pos)) != std::string::npos) {
        if (space > pos) pieces.push_back(text.substr(pos, space - pos));
        pos = space + 1;
    }
    // The tail is kept even when empty: a trailing space therefore sets the next field to 0.
    pieces.push_back(pos < text.size() ? text.substr(pos) : std::string());
    return pieces;
}

int fx_params_count_bad(const std::string& text)
{
    int bad = 0;
    for (const std::string& piece : fx_params_split(text)) {
        if (piece.empty()) continue;
        char* end = nullptr;
        strtod(piece.c_str(), &end);
        if (end == piece.c_str()) bad++;
    }
    return bad;
}

// ---- Glow ----

void FxLayerGlowParams::editUI()
{
    ImGui::ColorEdit4("Threshold", threshold, kWheelFlags);
    ImGui::SliderFloat("Strength", &strength[0], -3.0f, 5.0f, "%.3f", 0);
    strength[1] = strength[2] = strength[3] = strength[0];
    sliderIntAsFloat("Passes 1", &passes1, 1.0f, 32.0f);
    sliderIntAsFloat("Passes 2", &passes2, 1.0f, 64.0f);
}

void FxLayerGlowParams::fromString(const std::string& text)
{
    std::vector<std::string> p = fx_params_split(text);
    readFloats(p, 0, threshold, 4, 0.0f);
    readFloats(p, 4, strength, 4, 1.0f);
    passes1 = pieceInt(p, 8, 8);
    passes2 = pieceInt(p, 9, 16);
}

std::string FxLayerGlowParams::toString()
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%f %f %f %f %f %f %f %f %d %d", threshold[0], threshold[1], threshold[2], threshold[3],
             strength[0], strength[1], strength[2], strength[3], passes1, passes2);
    return buf;
}

FxLayerParams* FxLayerGlowParams::clone() { return new FxLayerGlowParams(*this); }

// ---- Aberration ----

void FxLayerAberrationParams::editUI()
{
    ImGui::SliderFloat("Strength", &strength, 0.0f, 5.0f, "%.3f", 0);
    ImGui::SliderFloat("Spread", &spread, -4.0f, 4.0f, "%.3f", 0);
}

void FxLayerAberrationParams::fromString(const std::string& text)
{
    std::vector<std::string> p = fx_params_split(text);
    strength = pieceFloat(p, 0, 1.0f);
    spread = pieceFloat(p, 1, 1.0f);
}

std::string FxLayerAberrationParams::toString()
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%f %f", strength, spread);
    return buf;
}

FxLayerParams* FxLayerAberrationParams::clone() { return new FxLayerAberrationParams(*this); }

// ---- RenderSetup ----

void FxLayerRenderSetupParams::editUI()
{
    ImGui::SliderFloat("AO Intensity", &aoIntensity, 0.0f, 10.0f, "%.3f", 0);
    ImGui::SliderFloat("AO Bias", &aoBias, 0.0f, 1.0f, "%.3f", 0);
    ImGui::SliderFloat("AO Radius", &aoRadius, 0.0f, 64.0f, "%.3f", 0);
    checkboxFlag("HBAO", &hbao);
    ImGui::SameLine();
    checkboxFlag("SSR", &ssr);
}

void FxLayerRenderSetupParams::fromString(const std::string& text)
{
    std::vector<std::string> p = fx_params_split(text);
    aoIntensity = pieceFloat(p, 0, 1.0f);
    aoBias = pieceFloat(p, 1, 0.5f);
    aoRadius = pieceFloat(p, 2, 10.0f);
    hbao = pieceFlag(p, 3, 1);
    ssr = pieceFlag(p, 4, 0);
}

std::string FxLayerRenderSetupParams::toString()
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%f %f %f %d %d", aoIntensity, aoBias, aoRadius, (int)hbao, (int)ssr);
    return buf;
}

FxLayerParams* FxLayerRenderSetupParams::clone() { return new FxLayerRenderSetupParams(*this); }

// ---- Tonemap ----

void FxLayerTonemapParams::editUI()
{
    ImGui::ColorEdit4("Lift", lift, kWheelFlags);
    ImGui::ColorEdit4("Gamma", gamma, kWheelFlags);
    ImGui::ColorEdit4("Gain", gain, kWheelFlags);
    ImGui::ColorEdit4("Contrast", contrast, kWheelFlags);
    ImGui::SliderFloat("Exposure", &exposure, 0.0f, 10.0f, "%.3f", 0);
    ImGui::SliderFloat("Blend", &blend, 0.0f, 1.0f, "%.3f", 0);
}

void FxLayerTonemapParams::fromString(const std::string& text)
{
    std::vector<std::string> p = fx_params_split(text);
    // Lift's alpha defaults to 1 like the other wheels, though its colour part defaults to 0.
    readFloats(p, 0, lift, 3, 0.0f);
    lift[3] = pieceFloat(p, 3, 1.0f);
    readFloats(p, 4, gamma, 4, 1.0f);
    readFloats(p, 8, gain, 4, 1.0f);
    readFloats(p, 12, contrast, 4, 1.0f);
    exposure = pieceFloat(p, 16, 1.0f);
    blend = pieceFloat(p, 17, 1.0f);
}

std::string FxLayerTonemapParams::toString()
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", lift[0], lift[1], lift[2],
             lift[3], gamma[0], gamma[1], gamma[2], gamma[3], gain[0], gain[1], gain[2], gain[3], contrast[0],
             contrast[1], contrast[2], contrast[3], exposure, blend);
    return buf;
}

FxLayerParams* FxLayerTonemapParams::clone() { return new FxLayerTonemapParams(*this); }

// ---- DOF ----

void FxLayerDOFParams::editUI()
{
    ImGui::SliderFloat("Far dist", &farDistance, 0.0f, 1000.0f, "%.3f", 0);
    ImGui::SliderFloat("Far plane", &farPlane, 0.0f, 1.0f, "%.3f", 0);
    ImGui::SliderFloat("Size", &size, 0.0f, 5.0f, "%.3f", 0);
    ImGui::SliderFloat("Steepnes", &steepness, 0.0f, 4.0f, "%.3f", 0);
}

void FxLayerDOFParams::fromString(const std::string& text)
{
    std::vector<std::string> p = fx_params_split(text);
    // The stored form has a comma after the size ("3.000000,"); atof stops there and reads 3.
    farPlane = pieceFloat(p, 0, 0.9f);
    size = pieceFloat(p, 1, 3.0f);
    steepness = pieceFloat(p, 2, 1.0f);
    farDistance = pieceFloat(p, 3, 1000.0f);
}

std::string FxLayerDOFParams::toString()
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%f %f, %f %f", farPlane, size, steepness, farDistance);
    return buf;
}

FxLayerParams* FxLayerDOFParams::clone() { return new FxLayerDOFParams(*this); }

// ---- Dummy ----

void FxLayerDummyParams::editUI() {}

void FxLayerDummyParams::fromString(const std::string&) {}

std::string FxLayerDummyParams::toString() { return std::string(); }

FxLayerParams* FxLayerDummyParams::clone() { return new FxLayerDummyParams(); }
