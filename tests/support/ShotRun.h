#pragma once

// Runs build/bin/vireo-shot headless in a folder holding a game archive and reads back the
// frame it wrote, for tests that check a game's frames by pixels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ShotFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows top first

    // 0 outside the frame.
    std::uint32_t At(int x, int y) const;
    // How many pixels of the rectangle (right and bottom excluded) differ from colour in red,
    // green or blue by more than tolerance, and the rectangle's pixel count.
    int CountDiffering(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance = 8) const;
    int CountNear(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance = 8) const;
};

struct ShotResult {
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
    bool hasFrame = false;
    ShotFrame frame;
};

// Runs the shot tool with arguments (the PNG name is appended) in folder, which must hold
// vireo.pak; the PNG is written as folder/png and kept there for a person to look at.
ShotResult RunShot(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& png = "shot.png");

// Reads an 8-bit PNG; false when it cannot.
bool ReadShotPng(const std::filesystem::path& path, ShotFrame& frame);
