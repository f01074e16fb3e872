// plat_audio.h - the music stream: an MP3 file decoded as it plays, its position and its length.
// Without an output device the stream plays silently and its position still advances in real time.
#pragma once
#include <stdint.h>

typedef uint32_t AudioStream;  // 0 is no stream

// The demo's music: opened by the shell at start-up (app/app.cpp), read by the frame render for its clock.
extern AudioStream g_music;

#define AUDIO_STREAM_PRESCAN 0x20000  // scan the whole file for an exact length at creation

// Starts audio output on a device (-1 default) at freq Hz; returns 1 when music can play (silently
// when no device opens), 0 when nothing can play at all.
int audioInit(int device, int freq);
// Decodes path into memory, converted to the output's rate when a device plays it; returns a stream
// handle, or 0 when the file is missing, empty or not MP3.
AudioStream audioStreamCreateFile(const char* path, uint64_t offset, uint64_t length, uint32_t flags);
// Starts (or resumes) output; returns 1 on success.
int audioStart(void);
// Plays the stream from its current position (from the start when restart is set); returns 1 on success.
int audioChannelPlay(AudioStream stream, int restart);
// Playing position in bytes of decoded 16-bit stereo PCM (at the output's rate), capped at the stream's length.
uint64_t audioChannelGetPosition(AudioStream stream);
// Length of the decoded stream in bytes.
uint64_t audioChannelGetLength(AudioStream stream);
// Byte position up to which the stream has been decoded so far (never more than a few seconds ahead).
uint64_t audioChannelGetDecoded(AudioStream stream);
// Converts a byte position of the stream to seconds.
double audioChannelBytes2Seconds(AudioStream stream, uint64_t bytes);
// Gives the output a chance to catch up; returns 1.
int audioUpdate(uint32_t period);
// Forces silent playback even where a device would open (tests, headless runs).
void audioSetSilent(int silent);
// Releases the stream and the device.
void audioShutdown(void);
