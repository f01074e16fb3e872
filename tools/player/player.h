// player.h - the offline player: the program started in-process up to its main loop, then frames rendered
// at chosen music times on a music clock the player owns, for screenshots and frame-time benchmarks.
#pragma once
#include <stdint.h>

#include <utility>
#include <vector>

// Width and height of every frame the player renders and reads back.
#define PLAYER_WIDTH 1920
#define PLAYER_HEIGHT 1080

// Starts the program in the working directory as the shell does up to its main loop ("demo -win", music
// silent); ends the process with exit code 10 where the shell would. Returns 1 when ready, 0 when it ran once.
int playerStart();
// Puts the music clock at seconds (negative counts as 0; past the end the position stays at the end).
void playerSetMusicTime(double seconds);
// Renders the frame at music time seconds; with rgba (PLAYER_WIDTH * PLAYER_HEIGHT * 4 bytes) non-null, reads
// the back buffer into it top row first; then swaps. Returns 1 on success.
int playerRenderFrame(double seconds, uint8_t* rgba);
// The segment the last rendered frame used.
uint32_t playerSegment();
// Closes the window as the shell does after its loop; the tuning files are rewritten at process exit.
void playerStop();
// The keys of a track's text source (lines "row value interpolation", '#' comments) as (row, value), in file
// order; empty when the file cannot be read.
std::vector<std::pair<int, float>> playerTrackKeys(const char* path);
// The music times at which the timeline changes what is drawn, ascending: a moment (8 rows) after every key of
// the segment and camera-path tracks' sources in directory dir ("" or ending in '/'), then the end of the music.
std::vector<double> playerKeyTimes(const char* dir);
// Writes width x height RGBA pixels (top row first) as an 8-bit RGB PNG; returns 1 on success.
int playerWritePng(const char* path, const uint8_t* rgba, int width, int height);
