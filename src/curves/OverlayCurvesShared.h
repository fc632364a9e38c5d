#pragma once
// What the overlay files share: the colour of a stored BGR value, file names as the menus show them, and
// the one reader every overlay and reference curve goes through. Window thread only.

#include "curves/CurvePoints.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kel::overlay {

inline constexpr double kMaxCurveFreq = 40000.0;

QColor ColorOf(std::int32_t bgr);
// The file name without folder and extension.
QString NameNoExt(const std::string& path);
// The folder of a file, ending in '/'.
QString FolderOf(const QString& file);
// Overlays and reference curves are read by the overlay reader wherever they are read (add, curve list,
// recomputation), so that a file taken once is never refused later.
std::optional<CurvePoints> LoadCurveFile(const std::string& Path, std::string& Why);
// The same for a command the user gave: LeftOut gets the box text that tells of a point at 0 Hz or below
// the reader left out (empty when none).
std::optional<CurvePoints> LoadCurveFile(const std::string& Path, std::string& Why, std::string& LeftOut);
void ShowLoadError(const std::string& Path, const std::string& Why);
// The files of one command that did not load, each with its reason, in one box (the single file's box
// when there is one; nothing when there is none).
struct RefusedFile {
    std::string Path, Why;
};
void ShowLoadErrors(const std::vector<RefusedFile>& Refused);
// The end of an add that ran out of slots: "All available curves are in use", the files it did not
// reach (from First on) named under "not loaded: no free curve slot", and the files refused before, all
// in one box.
void ShowSlotsFull(const std::vector<RefusedFile>& Refused, const QStringList& Files, qsizetype First);

} // namespace kel::overlay
