#pragma once
// Uncompressed RIFF WAVE files: the reader that turns a file into 64-bit samples and the two writers.
// The reader is where files from other programs enter, so every size in the file is checked against
// the bytes that are really there; anything it cannot decode faithfully gives False, never samples,
// and a reason the user can act on.

#include "dsp/DataArray.h"

#include <cstdint>
#include <istream>
#include <string>

namespace kel {

// A sound file read from disk.
struct Track {
    std::string Name;         // cleared by the reader
    std::string Info;         // cleared by the reader
    double Created = 0.0;     // days since 1899-12-30; the time the file was read
    double Modified = 0.0;    // as Created
    int SampleRate = 0;       // Hz
    int BitDepth = 0;         // 16 for files of up to 16 bits, 24 for wider ones
    int Frames = 0;           // frames in the file's data chunk
    int Reserved0 = 0;        // set to 0 by the reader
    int Reserved1 = 0;        // set to 1 by the reader
    DataArray Right;          // second channel; empty for a mono file
    DataArray Left;           // first channel
    std::int32_t UserTag = 0; // left alone by the reader
};

// Reads FileName into T, keeping the frames from Start for Duration seconds (Duration <= 0: to the
// end). PCM of 1 to 32 bits (in 8/16/24/32-bit containers), mono or stereo, with a plain or
// extensible format chunk, in any order of chunks. A data chunk cut short by the end of the file, and
// the sizes 0 and 0xFFFFFFFF that streaming recorders leave behind, give the whole frames present
// (T.Frames counts them) with a warning; so do a RIFF size too small for its chunks, an odd-sized
// chunk written without its pad byte, and a second data chunk (ignored). Any other file (RF64 among
// them) gives False with its reason and leaves T unchanged.
// The reason for a refusal, or the warning, goes to *Problem when it is given (empty: the file was
// read as it stands); without it, both are reported through the error reporter with the file's name.
bool ReadWavFile(const std::string& FileName, Track& T, double Start, double Duration,
                 std::string* Problem = nullptr);

// The reader's work on an already opened binary stream; the reason or warning goes to *Problem when
// given, and is reported nowhere else.
bool ReadWavStream(std::istream& In, Track& T, double Start, double Duration, std::string* Problem = nullptr);

// Writes a PCM WAVE file with an 18-byte format chunk, DataSize bytes of interleaved samples taken
// from Data. The file is written under a temporary name and renamed over FileName only when complete
// (WriteFileReplacing); a failure's reason goes to *Why when given.
bool WriteWavFile(const std::string& FileName, const void* Data, int DataSize, int Channels, int SampleRate,
                  int Bits, std::string* Why = nullptr);

// Writes every Step-th sample of X as a mono file at SampleRate, 32 bits when Bits is 32, else 16.
// Gain 0 scales the loudest sample to 98 % of full scale; any other Gain is the scale itself.
bool SaveArrayAsWav(const DataArray& X, const std::string& FileName, int Step, double Gain, int Bits,
                    std::string* Why = nullptr);

} // namespace kel
