#include "io/WavFile.h"

#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "io/DateTime.h"
#include "io/FileReplace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>
#include <vector>

namespace kel {
namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// The PCM sub-format identifier 00000001-0000-0010-8000-00AA00389B71 as stored in the file.
constexpr std::array<unsigned char, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The largest part of a format chunk that means anything to us (the extensible layout).
constexpr std::size_t kFmtExtensibleSize = 40;

constexpr std::uint32_t FourCC(std::string_view s) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void PutLe32(std::vector<unsigned char>& out, std::uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

void PutFourCC(std::vector<unsigned char>& out, std::string_view id) {
    out.insert(out.end(), id.begin(), id.end());
}

// Reads exactly n bytes at pos; anything less is a failure.
bool ReadAt(std::istream& in, std::uint64_t pos, void* dst, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
    if (!in) return false;
    in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n);
}

struct Chunk {
    std::uint64_t body = 0; // position of the first byte after the 8-byte header
    std::uint64_t size = 0; // declared size, without the pad byte
    std::uint64_t End() const { return body + size; }
    std::uint64_t PaddedEnd() const { return body + size + (size & 1); }
};

// Walks the chunks that start between pos and end and stops at the first one named id. A chunk
// whose header does not fit before end ends the search; sizes come from the file and are only
// added in 64 bits, so no declared size can wrap the position.
bool FindChunk(std::istream& in, std::uint64_t pos, std::uint64_t end, std::uint32_t id, Chunk& found) {
    while (pos + 8 <= end) {
        unsigned char h[8];
        if (!ReadAt(in, pos, h, sizeof h)) return false;
        Chunk c{pos + 8, Le32(h + 4)};
        if (Le32(h) == id) {
            found = c;
            return true;
        }
        pos = c.PaddedEnd();
    }
    return false;
}

// Four bytes that can be a chunk id: printable ASCII, as every registered id is.
bool PlausibleId(std::istream& in, std::uint64_t pos, std::uint64_t end) {
    unsigned char id[4];
    if (pos + 8 > end || !ReadAt(in, pos, id, sizeof id)) return false;
    return std::all_of(std::begin(id), std::end(id), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// The chunks of a RIFF form, as far as they can be followed.
struct ChunkWalk {
    bool haveFmt = false, haveData = false;
    Chunk fmt, data;
    std::uint64_t dataAt = 0;     // position of the data chunk's header
    int dataChunks = 0;           // data chunks seen; only the first is read
    std::uint64_t secondData = 0; // the size of the second one
    std::string unpadded;         // the id of an odd-sized chunk written without its pad byte
    std::uint64_t unpaddedSize = 0;
};

// Walks the chunks from pos to end. A chunk of odd size is followed by a pad byte; some writers leave
// it out, which would put every later chunk one byte off. When the padded position holds no chunk id
// and the unpadded one does, the walk goes on from there and says so.
void WalkChunks(std::istream& in, std::uint64_t pos, std::uint64_t end, ChunkWalk& w) {
    while (pos + 8 <= end) {
        unsigned char h[8];
        if (!ReadAt(in, pos, h, sizeof h)) return;
        const Chunk c{pos + 8, Le32(h + 4)};
        const std::uint32_t id = Le32(h);
        if (id == FourCC("fmt ") && !w.haveFmt) {
            w.haveFmt = true;
            w.fmt = c;
        } else if (id == FourCC("data")) {
            if (++w.dataChunks == 1) {
                w.haveData = true;
                w.data = c;
                w.dataAt = pos;
            } else if (w.dataChunks == 2) {
                w.secondData = c.size;
            }
            // A size a streaming recorder left unfilled: the samples run to the end of the file, and
            // reading them as chunk headers would find chunks that are not there.
            if (c.size == 0 || c.size == 0xFFFFFFFFu) return;
        }
        pos = c.PaddedEnd();
        if ((c.size & 1) && !PlausibleId(in, pos, end) && PlausibleId(in, c.End(), end)) {
            if (w.unpadded.empty()) {
                w.unpadded.assign(reinterpret_cast<const char*>(h), 4);
                w.unpaddedSize = c.size;
            }
            pos = c.End();
        }
    }
}

struct WaveFormat {
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    int bits = 0;
};

std::string Hex4(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

// What a format tag is called, for the message that refuses it.
std::string EncodingName(std::uint16_t tag, int bits) {
    switch (tag) {
    case 2:
        return "ADPCM";
    case 3:
        return std::to_string(bits) + "-bit float";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x50:
    case 0x55:
        return "MPEG";
    default:
        return "format tag " + Hex4(tag);
    }
}

// Accepts integer PCM only: tag 1, or the extensible layout with the PCM sub-format. Floating-point,
// compressed and unknown encodings are refused rather than decoded as integers. The reason is left
// in `why`.
bool ParseFormat(const unsigned char* f, std::size_t n, WaveFormat& fmt, std::string& why) {
    if (n < 16) {
        why = "format chunk too short: " + std::to_string(n) + " bytes";
        return false;
    }
    const std::uint16_t tag = Le16(f);
    const int bits = Le16(f + 14);
    if (tag == kTagExtensible) {
        if (n < kFmtExtensibleSize || Le16(f + 16) < 22) {
            why = "extensible format chunk too short: " + std::to_string(n) + " bytes";
            return false;
        }
        if (std::memcmp(f + 24, kPcmSubFormat.data(), kPcmSubFormat.size()) != 0) {
            const std::uint16_t sub = Le16(f + 24);
            why = "unsupported format: " + (sub == 3 ? EncodingName(3, bits) : "sub-format " + Hex4(sub));
            return false;
        }
        const std::uint16_t validBits = Le16(f + 18);
        if (validBits > bits) {
            why = "more valid bits (" + std::to_string(validBits) + ") than stored (" + std::to_string(bits) +
                  ")";
            return false;
        }
    } else if (tag != kTagPcm) {
        why = "unsupported format: " + EncodingName(tag, bits);
        return false;
    }
    fmt.channels = Le16(f + 2);
    const std::uint32_t rate = Le32(f + 4);
    if (rate == 0 || rate > static_cast<std::uint32_t>(INT_MAX)) {
        why = "invalid sample rate: " + std::to_string(rate);
        return false;
    }
    fmt.sampleRate = static_cast<int>(rate);
    fmt.blockAlign = Le16(f + 12);
    fmt.bits = bits;
    return true;
}

// The container a sample of the given bit count is stored in: 8, 16, 24 or 32 bits.
int ContainerBits(int bits) {
    if (bits > 24) return 32;
    if (bits > 16) return 24;
    if (bits > 8) return 16;
    return 8;
}

double DecodeSample(const unsigned char* p, int width) {
    switch (width) {
    case 8:
        return (static_cast<double>(p[0]) - 128.0) / 128.0;
    case 16:
        return static_cast<double>(static_cast<std::int16_t>(Le16(p))) / 32768.0;
    case 24:
        return static_cast<double>(PackBytes(p[2], p[1], p[0])) * 1.192092611290786e-07;
    default:
        return static_cast<double>(static_cast<std::int32_t>(Le32(p))) * 4.656609941396564e-10;
    }
}

} // namespace

bool ReadWavStream(std::istream& In, Track& T, double Start, double Duration, std::string* Problem) {
    std::string why;
    const auto refuse = [&](std::string reason) {
        if (Problem) *Problem = std::move(reason);
        return false;
    };
    try {
        In.clear();
        In.seekg(0, std::ios::end);
        const std::streamoff endPos = In.tellg();
        if (!In || endPos < 0) return refuse("cannot read the file");
        const auto fileSize = static_cast<std::uint64_t>(endPos);
        if (fileSize == 0) return refuse("the file is empty");

        // The RIFF form of type "WAVE". A RIFF size beyond the end of the file is cut to the file, and
        // the sizes a streaming recorder leaves unfilled (0, 0xFFFFFFFF) mean "to the end of the file".
        {
            unsigned char id[4];
            if (ReadAt(In, 0, id, 4) && Le32(id) == FourCC("RF64"))
                return refuse("an RF64 file (the WAVE form for files over 4 GB), which is not supported");
        }
        Chunk riff;
        std::uint64_t pos = 0;
        for (;;) {
            if (!FindChunk(In, pos, fileSize, FourCC("RIFF"), riff)) return refuse("not a RIFF WAVE file");
            unsigned char form[4];
            if ((riff.size >= 4 || riff.size == 0) && ReadAt(In, riff.body, form, 4) &&
                Le32(form) == FourCC("WAVE"))
                break;
            pos = riff.PaddedEnd();
        }
        const bool riffUnfilled = riff.size == 0 || riff.size == 0xFFFFFFFFu;
        const std::uint64_t riffEnd = riffUnfilled ? fileSize : std::min(riff.End(), fileSize);

        // The chunks are followed inside the form; when the form's size is too small to hold the format
        // or the data, they are followed on to the end of the file, as other readers do.
        ChunkWalk walk;
        WalkChunks(In, riff.body + 4, riffEnd, walk);
        bool riffTooSmall = false;
        bool walkedAll = riffEnd == fileSize;
        const auto walkAll = [&] {
            ChunkWalk all;
            WalkChunks(In, riff.body + 4, fileSize, all);
            walk = all;
            walkedAll = true;
        };
        if (!walkedAll && (!walk.haveFmt || !walk.haveData)) {
            const ChunkWalk inside = walk;
            walkAll();
            riffTooSmall = (walk.haveFmt && !inside.haveFmt) || (walk.haveData && !inside.haveData);
        }
        if (!walk.haveFmt)
            return refuse(walk.haveData ? "no format chunk: the data chunk cannot be read without one"
                                        : "no format chunk");
        const Chunk fmtChunk = walk.fmt;
        if (fmtChunk.End() > fileSize) return refuse("the format chunk runs past the end of the file");
        if (fmtChunk.End() > riffEnd) riffTooSmall = true;
        unsigned char fmtBytes[kFmtExtensibleSize] = {};
        const std::size_t fmtRead =
            static_cast<std::size_t>(std::min<std::uint64_t>(fmtChunk.size, sizeof fmtBytes));
        if (!ReadAt(In, fmtChunk.body, fmtBytes, fmtRead)) return refuse("cannot read the format chunk");
        WaveFormat fmt;
        if (!ParseFormat(fmtBytes, fmtRead, fmt, why)) return refuse(why);
        if (fmt.channels < 1 || fmt.channels > 2)
            return refuse("unsupported channel count: " + std::to_string(fmt.channels));
        if (fmt.bits < 1 || fmt.bits > 32)
            return refuse("unsupported sample size: " + std::to_string(fmt.bits) + " bits");

        // Samples are decoded in their container (a 12-bit sample is a 16-bit word), so the frame
        // layout must be exactly that many bytes per channel.
        const int width = ContainerBits(fmt.bits);
        const int frameBytes = fmt.channels * (width / 8);
        if (fmt.blockAlign != frameBytes)
            return refuse("inconsistent block size: " + std::to_string(fmt.blockAlign) + " bytes for " +
                          std::to_string(fmt.channels) + " channel(s) of " + std::to_string(fmt.bits) +
                          " bits");

        if (!walk.haveData) return refuse("no data chunk");
        const Chunk data = walk.data;
        // The bytes really there: a recording cut off by a crash or a full disk ends inside its data,
        // and a streaming recorder may never fill in the size. Both keep the whole frames present.
        const std::uint64_t present = fileSize - std::min(fileSize, data.body);
        const bool dataUnfilled = data.size == 0 || data.size == 0xFFFFFFFFu;
        std::uint64_t bytes = data.size;
        if (dataUnfilled) {
            bytes = present;
        } else if (data.End() > fileSize) {
            bytes = present;
        } else if (data.End() > riffEnd) {
            // The form's size is wrong, not the data's: the data is all there.
            riffTooSmall = true;
        }
        // The form really ends with the file: what follows the data belongs to it too.
        if (riffTooSmall && !walkedAll) walkAll();
        const std::uint64_t frames = bytes / static_cast<std::uint64_t>(frameBytes);
        if (frames == 0) return refuse(bytes == 0 ? "no sample data" : "the data holds no whole frame");
        if (frames > static_cast<std::uint64_t>(INT_MAX)) return refuse("the file is too long");
        std::string warning;
        const auto warn = [&warning](const std::string& w) { warning += (warning.empty() ? "" : "; ") + w; };
        if (dataUnfilled)
            warn("data size not filled in (" + std::string(data.size == 0 ? "0" : "0xFFFFFFFF") + "): read " +
                 std::to_string(frames) + " frames to the end of the file");
        else if (bytes < data.size)
            warn("file ends inside the data: " + std::to_string(frames) + " of " +
                 std::to_string(data.size / static_cast<std::uint64_t>(frameBytes)) + " frames");
        if (riffTooSmall)
            warn("the RIFF size (" + std::to_string(riff.size) +
                 " bytes) is smaller than the chunks it holds: read the data chunk as it stands");
        if (!walk.unpadded.empty())
            warn("the chunk \"" + walk.unpadded + "\" of odd size " + std::to_string(walk.unpaddedSize) +
                 " has no pad byte: the chunks after it were read from where it ends");
        if (walk.dataChunks > 1)
            warn("a second data chunk (" + std::to_string(walk.secondData) + " bytes) was ignored");

        // The kept span: from round(rate * Start) to the frame before round(rate * (Start + Duration)).
        const double rate = fmt.sampleRate;
        const double start = std::isfinite(Start) && Start > 0.0 ? Start : 0.0;
        const double firstD = RoundHalfEven(rate * start);
        if (firstD >= static_cast<double>(frames)) return refuse("the requested start lies beyond the end");
        const auto first = static_cast<std::uint64_t>(firstD);
        std::uint64_t last = frames - 1;
        if (std::isfinite(Duration) && Duration > 0.0) {
            const double endD = RoundHalfEven(rate * (start + Duration));
            if (endD <= static_cast<double>(first)) return refuse("the requested span holds no frame");
            if (endD - 1.0 < static_cast<double>(last)) last = static_cast<std::uint64_t>(endD) - 1;
        }
        const std::size_t kept = static_cast<std::size_t>(last - first + 1);

        std::vector<unsigned char> raw(kept * static_cast<std::size_t>(frameBytes));
        if (!ReadAt(In, data.body + first * static_cast<std::uint64_t>(frameBytes), raw.data(), raw.size()))
            return refuse("cannot read the sample data");

        DataArray left(kept);
        DataArray right(fmt.channels == 2 ? kept : 0);
        const int sampleBytes = width / 8;
        for (std::size_t i = 0; i < kept; ++i) {
            const unsigned char* frame = raw.data() + i * static_cast<std::size_t>(frameBytes);
            left[i] = DecodeSample(frame, width);
            if (fmt.channels == 2) right[i] = DecodeSample(frame + sampleBytes, width);
        }

        T.Name.clear();
        T.Info.clear();
        T.Created = NowDaysSince1899();
        T.Modified = T.Created;
        T.SampleRate = fmt.sampleRate;
        T.BitDepth = width <= 16 ? 16 : 24;
        T.Frames = static_cast<int>(frames);
        T.Reserved0 = 0;
        T.Reserved1 = 1;
        T.Right = std::move(right);
        T.Left = std::move(left);
        if (Problem) *Problem = std::move(warning);
        return true;
    } catch (const std::bad_alloc&) {
        return refuse("not enough memory for the samples");
    } catch (const std::exception&) {
        return refuse("cannot read the file");
    }
}

bool ReadWavFile(const std::string& FileName, Track& T, double Start, double Duration, std::string* Problem) {
    std::string problem;
    bool ok = false;
    if (FileName.size() < 2) {
        problem = "no file name";
    } else if (std::error_code ec; std::filesystem::is_directory(FileName, ec)) {
        problem = "it is a folder";
    } else {
        std::ifstream in(FileName, std::ios::binary);
        if (!in)
            problem = std::string("cannot open the file (") + std::strerror(errno) + ")";
        else
            ok = ReadWavStream(in, T, Start, Duration, &problem);
    }
    if (Problem) {
        *Problem = problem;
    } else if (!ok) {
        ReportMessage("Cannot read \"" + FileName + "\": " + problem);
    } else if (!problem.empty()) {
        ReportMessage("\"" + FileName + "\" is damaged or unusual; it was read as follows: " + problem);
    }
    return ok;
}

bool WriteWavFile(const std::string& FileName, const void* Data, int DataSize, int Channels, int SampleRate,
                  int Bits, std::string* Why) {
    if (FileName.empty() || DataSize < 0 || (DataSize > 0 && Data == nullptr)) return false;
    if (Channels < 1 || Channels > 0xFFFF || SampleRate < 1 || Bits < 1 || Bits > 0xFFFF) return false;
    const std::int64_t blockAlign = RoundToInt(static_cast<double>(Channels) * Bits / 8.0);
    if (blockAlign < 1 || blockAlign > 0xFFFF) return false;
    const std::int64_t bytesPerSecond = static_cast<std::int64_t>(SampleRate) * blockAlign;
    if (bytesPerSecond > 0xFFFFFFFFLL) return false;

    const std::uint32_t size = static_cast<std::uint32_t>(DataSize);
    const std::uint32_t pad = size & 1;
    std::vector<unsigned char> header;
    header.reserve(46);
    PutFourCC(header, "RIFF");
    PutLe32(header, 4 + (8 + 18) + (8 + size + pad));
    PutFourCC(header, "WAVE");
    PutFourCC(header, "fmt ");
    PutLe32(header, 18);
    PutLe16(header, kTagPcm);
    PutLe16(header, static_cast<std::uint32_t>(Channels));
    PutLe32(header, static_cast<std::uint32_t>(SampleRate));
    PutLe32(header, static_cast<std::uint32_t>(bytesPerSecond));
    PutLe16(header, static_cast<std::uint32_t>(blockAlign));
    PutLe16(header, static_cast<std::uint32_t>(Bits));
    PutLe16(header, 0);
    PutFourCC(header, "data");
    PutLe32(header, size);

    const char zero = 0;
    std::string why;
    const bool ok = WriteFileReplacing(
        FileName,
        {std::string_view(reinterpret_cast<const char*>(header.data()), header.size()),
         std::string_view(static_cast<const char*>(Data), size), std::string_view(&zero, pad)},
        why);
    if (!ok && Why != nullptr) *Why = why;
    return ok;
}

bool SaveArrayAsWav(const DataArray& X, const std::string& FileName, int Step, double Gain, int Bits,
                    std::string* Why) {
    if (Bits != 32) Bits = 16;
    if (Step < 1) return false;
    const std::size_t n = X.size() / static_cast<std::size_t>(Step);
    const int sampleBytes = Bits / 8;
    if (n == 0 || n > static_cast<std::size_t>(INT_MAX / sampleBytes)) return false;

    try {
        // Samples that are not numbers are written as silence and do not take part in the scaling.
        DataArray y(n);
        double peak = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = X[i * static_cast<std::size_t>(Step)];
            y[i] = std::isfinite(v) ? v : 0.0;
            peak = std::max(peak, std::fabs(y[i]));
        }
        double scale = peak > 0.0 ? 0.98 / peak : 0.0;
        if (Gain != 0.0) scale = Gain;

        // A gain that drives a sample past full scale is clipped to the width instead of wrapping.
        const double full = Bits == 32 ? 2147483648.0 : 32767.0;
        const double lo = Bits == 32 ? -2147483648.0 : -32768.0;
        const double hi = Bits == 32 ? 2147483647.0 : 32767.0;
        std::vector<unsigned char> bytes;
        bytes.reserve(n * static_cast<std::size_t>(sampleBytes));
        for (const double v : y) {
            double s = RoundHalfEven(v * scale * full);
            if (!std::isfinite(s)) s = 0.0;
            s = std::clamp(s, lo, hi);
            const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(s));
            if (Bits == 32)
                PutLe32(bytes, word);
            else
                PutLe16(bytes, word & 0xFFFF);
        }
        return WriteWavFile(FileName, bytes.data(), static_cast<int>(bytes.size()), 1,
                            CurrentRate()->SampleRate, Bits, Why);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kel
