#pragma once
// Tone-list files (".fli"): the frequencies of a tone set, one rising number per line, with comment
// lines that start with anything but a digit or ".". The list is taken whole or not at all, so a
// broken file never leaves a half list (or a mix with an earlier one) behind.

#include "dsp/DataArray.h"

#include <string>

namespace kel {

// Lines longer than this are not tone lines of ours.
inline constexpr std::size_t ToneListMaxLine = 60;

// Parses the text of a list. True only when it has at least two lines, at least one tone, and every
// data line passed; Freqs then holds the frequencies (Hz), otherwise it is left as it was and *Why (when
// given) says what is wrong, naming the line ("line 3: 200 is not above the tone before it").
bool ParseToneList(const std::string& Text, DataArray& Freqs, std::string* Why = nullptr);

// Reads and parses Path the same way (a missing or unreadable file gives False).
bool LoadToneList(const std::string& Path, DataArray& Freqs, std::string* Why = nullptr);

} // namespace kel
