#pragma once
// Small text helpers shared by the file readers and the path functions. "Blanks" here are spaces and
// tabs unless a function says otherwise.

#include <string>

namespace kel {

// Blanks and tabs removed at both ends, at the start, or at the end.
void TrimBlanks(const std::string& S, std::string& R);
void TrimBlanksLeft(const std::string& S, std::string& R);
void TrimBlanksRight(const std::string& S, std::string& R);
// Every blank (space) removed; tabs stay.
void RemoveBlanks(const std::string& S, std::string& R);
// The part of S before the first Sub; all of S when Sub is absent (or empty).
void TextBefore(const std::string& S, const std::string& Sub, std::string& R);

} // namespace kel
