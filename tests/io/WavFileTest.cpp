/*
 * Checks the WAV reader and writer down to single bytes. Helper functions build files in memory
 * out of chunks, whose sizes and fields can be made wrong on purpose, and the reader gets them as
 * a stream or as a file in a folder of the test's own. A successful read fills a Track; a refused
 * one leaves it as it was. The text argument takes the reason for a refusal or a warning about an
 * unusual file, and file reads without that argument send the message to the installed reporter.
 * What the writer produces is compared with bytes from the same helpers.
 */
#include "io/WavFile.h"
#include "dsp/RateConfig.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Low byte first, as WAV files store numbers. Higher bits are dropped, so a negative sample
// converted to unsigned comes out in two's complement: -1000 is 0xFC18 and is stored as 18 FC.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x40000000 is stored as 00 00 00 40.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Takes exactly four characters, so a shorter name must carry its blank, as "fmt " does.
void PutId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(id[i]));
}
// Joins the parts as they are and adds no padding; that is done where a chunk is built.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A chunk with its declared size (by default the body's) and a pad byte after an odd body.
Bytes Chunk(const char* id, const Bytes& body, std::int64_t declared = -1) {
    Bytes b;
    PutId(b, id);
    // A negative value stands for the true size. The parameter has 64 bits so that 0 and
    // 0xFFFFFFFF can both be declared as deliberate sizes.
    Put32(b, static_cast<std::uint32_t>(declared < 0 ? static_cast<std::int64_t>(body.size()) : declared));
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte goes by the true length of the body, even when another size is declared, and is
    // not counted in the declared size.
    if (body.size() & 1) b.push_back(0);
    return b;
}

// The size field counts the four letters "WAVE" and the chunks, but not the eight bytes of name
// and size before them. A declared value replaces it for the damaged files.
Bytes Riff(const Bytes& chunks, std::int64_t declared = -1) {
    Bytes b;
    PutId(b, "RIFF");
    Put32(b,
          static_cast<std::uint32_t>(declared < 0 ? static_cast<std::int64_t>(chunks.size() + 4) : declared));
    PutId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// The 16-byte PCM format body, plus the extension size when withExtSize.
Bytes FmtBody(int tag, int channels, int rate, int bits, int blockAlign = -1, bool withExtSize = true) {
    // Samples are stored in whole bytes: 12 bits take 2, 20 bits take 3, and anything over 24
    // takes 4.
    const int container = bits > 24 ? 4 : bits > 16 ? 3 : bits > 8 ? 2 : 1;
    // A given block size overrides the product, which lets tests contradict the other fields or
    // supply a value where the product would be wrong, as with 0 channels.
    if (blockAlign < 0) blockAlign = channels * container;
    Bytes b;
    Put16(b, static_cast<std::uint32_t>(tag));
    Put16(b, static_cast<std::uint32_t>(channels));
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate * blockAlign));
    Put16(b, static_cast<std::uint32_t>(blockAlign));
    Put16(b, static_cast<std::uint32_t>(bits));
    // With the extension size the body has 18 bytes, without it 16; the reader must take both.
    if (withExtSize) Put16(b, 0);
    return b;
}

// The 40-byte extensible format body with the given sub-format code (1 PCM, 3 IEEE float).
Bytes ExtensibleFmtBody(int channels, int rate, int bits, int validBits, std::uint16_t subFormat) {
    // The plain 16 bytes without an extension size, because the size written next is not zero
    // here.
    Bytes b = FmtBody(0xFFFE, channels, rate, bits, -1, false);
    // Bytes that follow this field: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format. With the 16 + 2 before them that makes 40.
    Put16(b, 22);
    Put16(b, static_cast<std::uint32_t>(validBits));
    Put32(b, channels == 2 ? 3 : 4); // channel mask
    Put16(b, subFormat);
    // Fills the 16-byte sub-format field after the two bytes of its code.
    const unsigned char rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest, rest + 14);
    return b;
}

// Takes signed values as well as raw words: -32768 and 0x8000 store the same two bytes.
Bytes Samples16(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) Put16(b, static_cast<std::uint32_t>(v));
    return b;
}

Bytes Samples24(std::initializer_list<std::int32_t> values) {
    Bytes b;
    for (std::int32_t v : values) {
        // Converted to unsigned first, so the shifts work on the two's complement bits: -1 gives
        // FF FF FF, and the top byte of the four is left out.
        const auto u = static_cast<std::uint32_t>(v);
        b.push_back(u & 0xFF);
        b.push_back((u >> 8) & 0xFF);
        b.push_back((u >> 16) & 0xFF);
    }
    return b;
}

// Reads from memory and drops the reason, for tests that need just the result. The defaults ask
// for the first 180 seconds.
bool ReadBytes(const Bytes& file, Track& t, double start = 0.0, double duration = 180.0) {
    std::istringstream in(std::string(file.begin(), file.end()), std::ios::binary);
    return ReadWavStream(in, t, start, duration);
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running at the same time apart; what an earlier run
        // left under the name is deleted first.
        dir_ = fs::temp_directory_path() / ("kelvora-wav-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Binary mode and stream buffer iterators pass every byte on, where formatted reading would
    // skip blanks.
    static Bytes Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces an existing file. The stream closes on return, so the file can be read at once.
    static void Spit(const std::string& path, const Bytes& b) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // The order of the names is not fixed, so tests that expect more than one entry compare just
    // their number.
    std::vector<std::string> DirEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(WavFileTest, ReadsPcmWidthsAndChannels) {
    Track t;
    // A field the reader does not set; the value must still be there after the read.
    t.UserTag = 77;
    // The function in the argument writes the file and then hands its path to the reader.
    ASSERT_TRUE(ReadWavFile(
        [&] {
            Spit(PathOf("m16.wav"), Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16)),
                                              Chunk("data", Samples16({32767, -32768 & 0xFFFF, 0}))})));
            return PathOf("m16.wav");
        }(),
        t, 0.0, 180.0));
    // 16-bit samples are divided by 32768, so 32767 stays just below 1 while -32768 reaches -1
    // exactly.
    EXPECT_EQ(t.Left, DataArray({0.999969482421875, -1.0, 0.0}));
    EXPECT_TRUE(t.Right.empty());
    EXPECT_EQ(t.SampleRate, 48000);
    EXPECT_EQ(t.BitDepth, 16);
    EXPECT_EQ(t.Frames, 3);
    EXPECT_EQ(t.Reserved0, 0);
    EXPECT_EQ(t.Reserved1, 1);
    EXPECT_EQ(t.UserTag, 77);
    EXPECT_TRUE(t.Name.empty() && t.Info.empty());
    EXPECT_GT(t.Created, 40000.0); // some time after the year 2009
    EXPECT_EQ(t.Created, t.Modified);

    // 8 bits are unsigned around 128.
    ASSERT_TRUE(
        ReadBytes(Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 8000, 8)), Chunk("data", Bytes{128, 0, 255})})), t));
    // The middle value 128 is taken off before dividing by 128: 0 gives -1 and 255 gives 127/128.
    EXPECT_EQ(t.Left, DataArray({0.0, -1.0, 127.0 / 128.0}));
    // Samples of 8 bits are reported with a depth of 16.
    EXPECT_EQ(t.BitDepth, 16);
    EXPECT_EQ(t.Frames, 3); // an odd data chunk is padded; the pad byte is not a sample

    // Stereo 24 bits: channel 1 goes to Left, channel 2 to Right, sign taken from the top byte.
    ASSERT_TRUE(ReadBytes(Riff(Cat({Chunk("fmt ", FmtBody(1, 2, 96000, 24)),
                                    Chunk("data", Samples24({0x7FFFFF, -0x800000, 1, -1}))})),
                          t));
    // The factor is slightly below 1/2^23, so the lowest 24-bit value reads as about -0.9999998
    // and not as exactly -1, unlike the lowest 16-bit value.
    EXPECT_EQ(t.Left, DataArray({0x7FFFFF * 1.192092611290786e-07, 1.192092611290786e-07}));
    EXPECT_EQ(t.Right, DataArray({-0x800000 * 1.192092611290786e-07, -1.192092611290786e-07}));
    EXPECT_EQ(t.BitDepth, 24);
    EXPECT_EQ(t.Frames, 2);
    EXPECT_EQ(t.SampleRate, 96000);

    // 32 bits report a depth of 24.
    Bytes s32;
    Put32(s32, 0x80000000u);
    Put32(s32, 0x40000000u);
    ASSERT_TRUE(ReadBytes(Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 44100, 32)), Chunk("data", s32)})), t));
    // Here too the factor lies slightly below 1/2^31. The second value, 0x40000000 or 2^30, comes
    // out at about 0.5.
    EXPECT_EQ(t.Left,
              DataArray({-2147483648.0 * 4.656609941396564e-10, 1073741824.0 * 4.656609941396564e-10}));
    EXPECT_EQ(t.BitDepth, 24);
}

TEST_F(WavFileTest, TwelveBitSamplesAreReadFromTheirSixteenBitContainers) {
    // 12-bit samples are stored left-justified in 16-bit words; each word is one sample, so three
    // words are three frames (counting 12 div 8 = 1 byte per sample would read past the data).
    Track t;
    ASSERT_TRUE(ReadBytes(Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 12)),
                                    Chunk("data", Samples16({0x7FF0, 0x8000, 0x0010}))})),
                          t));
    EXPECT_EQ(t.Frames, 3);
    // Dividing by 32768 as for 16 bits is right because the samples fill the top bits: the
    // smallest 12-bit step, 0x0010, is 16/32768.
    EXPECT_EQ(t.Left, DataArray({0x7FF0 / 32768.0, -1.0, 16 / 32768.0}));
    EXPECT_EQ(t.BitDepth, 16);

    // A 20-bit stereo file uses 3-byte containers.
    ASSERT_TRUE(ReadBytes(
        Riff(Cat({Chunk("fmt ", FmtBody(1, 2, 48000, 20)), Chunk("data", Samples24({0x7FFFF0, -16}))})), t));
    // Six bytes of data are one frame of 2 channels x 3 bytes.
    EXPECT_EQ(t.Frames, 1);
    // The smallest 20-bit step is 16 in a 24-bit word, since the four lowest bits are unused.
    EXPECT_EQ(t.Right, DataArray({-16 * 1.192092611290786e-07}));
}

TEST_F(WavFileTest, AcceptsExtensibleLongAndPaddedLayouts) {
    const Bytes data = Samples16({1000, -1000});
    const DataArray expected{1000 / 32768.0, -1000 / 32768.0};
    Bytes longFmt = FmtBody(1, 1, 48000, 16);
    longFmt.resize(longFmt.size() + 31, 0xEE); // 49 bytes: odd, with a pad byte after it
    // Five bytes make the chunk odd, so a reader that ignores the pad byte would look for the next
    // chunk one byte too early.
    Bytes list = {'I', 'N', 'F', 'O', 'x'};

    // The layouts differ but hold the same two samples at the same rate, so one expected result
    // serves them all.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"16-byte fmt without extension size",
         Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16, -1, false)), Chunk("data", data)}))},
        {"extensible PCM",
         Riff(Cat({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 16, 16, 1)), Chunk("data", data)}))},
        {"extensible PCM, 12 valid bits",
         Riff(Cat({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 16, 12, 1)), Chunk("data", data)}))},
        {"long odd fmt", Riff(Cat({Chunk("fmt ", longFmt), Chunk("data", data)}))},
        {"odd chunks before and between",
         Riff(Cat({Chunk("LIST", list), Chunk("fmt ", FmtBody(1, 1, 48000, 16)),
                   Chunk("fact", Bytes{1, 2, 3}), Chunk("data", data)}))},
        {"trailing chunk after data",
         Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", data), Chunk("LIST", list)}))},
        {"RIFF size beyond the end of the file",
         Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", data)}), 0xFFFFFFF0)},
    };
    for (const Case& c : cases) {
        Track t;
        EXPECT_TRUE(ReadBytes(c.file, t)) << c.what;
        EXPECT_EQ(t.Left, expected) << c.what;
        EXPECT_EQ(t.SampleRate, 48000) << c.what;
    }
}

TEST_F(WavFileTest, RefusesWhatItCannotDecodeWithItsReason) {
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 48000, 16));
    const Bytes data = Chunk("data", Samples16({1, 2, 3, 4}));
    Bytes floatData;
    Put32(floatData, 0x3F000000u); // 0.5f
    Bytes shortFmt = FmtBody(1, 1, 48000, 16);
    // Two bytes short of the 16 that the plain format fields take up, so the sample size is
    // missing.
    shortFmt.resize(14);

    struct Case {
        const char* what;
        // Several files are built so that one particular check has to catch them. With 0 channels
        // a block size of 2 is passed, as the computed one would be 0. The JUNK chunk declares
        // 0xFFFFFFFE bytes, so the format chunk behind it counts as part of it and is not found.
        Bytes file;
        // Compared as a whole text, so the wording and the numbers in it are part of the test.
        const char* reason;
    } cases[] = {
        {"3 channels", Riff(Cat({Chunk("fmt ", FmtBody(1, 3, 48000, 16)), Chunk("data", Samples16({1, 2, 3}))})),
         "unsupported channel count: 3"},
        {"0 channels", Riff(Cat({Chunk("fmt ", FmtBody(1, 0, 48000, 16, 2)), data})), "unsupported channel count: 0"},
        {"no data chunk", Riff(fmt16), "no data chunk"},
        {"empty data chunk", Riff(Cat({fmt16, Chunk("data", {})})), "no sample data"},
        {"data smaller than one frame",
         Riff(Cat({Chunk("fmt ", FmtBody(1, 2, 48000, 16)), Chunk("data", Bytes{1, 2})})),
         "the data holds no whole frame"},
        {"no fmt chunk", Riff(data), "no format chunk: the data chunk cannot be read without one"},
        {"no fmt chunk, no data chunk", Riff(Chunk("LIST", Bytes{1, 2})), "no format chunk"},
        {"RF64", [&] {
             Bytes b = Riff(Cat({Chunk("ds64", Bytes(28, 0)), fmt16, data}), 0xFFFFFFFF);
             // Just the four letters at the front are changed; they decide the refusal, although
             // readable format and data chunks follow.
             b[0] = 'R', b[1] = 'F', b[2] = '6', b[3] = '4';
             return b;
         }(),
         "an RF64 file (the WAVE form for files over 4 GB), which is not supported"},
        {"fmt shorter than 16 bytes", Riff(Cat({Chunk("fmt ", shortFmt), data})), "format chunk too short: 14 bytes"},
        {"IEEE float tag", Riff(Cat({Chunk("fmt ", FmtBody(3, 1, 48000, 32)), Chunk("data", floatData)})),
         "unsupported format: 32-bit float"},
        {"extensible float",
         Riff(Cat({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 32, 32, 3)), Chunk("data", floatData)})),
         "unsupported format: 32-bit float"},
        {"extensible, other sub-format", Riff(Cat({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 16, 16, 0x92)), data})),
         "unsupported format: sub-format 0x0092"},
        {"extensible cut to 18 bytes", Riff(Cat({Chunk("fmt ", FmtBody(0xFFFE, 1, 48000, 16)), data})),
         "extensible format chunk too short: 18 bytes"},
        {"extensible, more valid bits than stored",
         Riff(Cat({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 16, 24, 1)), data})),
         "more valid bits (24) than stored (16)"},
        {"ADPCM tag", Riff(Cat({Chunk("fmt ", FmtBody(2, 1, 48000, 4, 256)), data})), "unsupported format: ADPCM"},
        {"mu-law tag", Riff(Cat({Chunk("fmt ", FmtBody(7, 1, 8000, 8)), data})), "unsupported format: mu-law"},
        {"MP3 tag", Riff(Cat({Chunk("fmt ", FmtBody(0x55, 2, 44100, 0, 1)), data})), "unsupported format: MPEG"},
        {"unknown tag", Riff(Cat({Chunk("fmt ", FmtBody(0x1234, 1, 48000, 16)), data})),
         "unsupported format: format tag 0x1234"},
        {"block align not channels x container", Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 24, 4)), data})),
         "inconsistent block size: 4 bytes for 1 channel(s) of 24 bits"},
        {"0 bits", Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 0, 1)), data})), "unsupported sample size: 0 bits"},
        {"40 bits", Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 40, 5)), Chunk("data", Bytes(10, 1))})),
         "unsupported sample size: 40 bits"},
        {"rate 0", Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 0, 16)), data})), "invalid sample rate: 0"},
        {"fmt size 0xFFFFFFFF", Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16), 0xFFFFFFFF), data})),
         "the format chunk runs past the end of the file"},
        {"absurd chunk before fmt", Riff(Cat({Chunk("JUNK", Bytes{0, 0}, 0xFFFFFFFE), fmt16, data})),
         "no format chunk"},
        {"RIFF of another form",
         [&] {
             Bytes b = Riff(Cat({fmt16, data}));
             // Byte 8 is the first letter of the form name after "RIFF" and the size, so "WAVE"
             // becomes "AAVE".
             b[8] = 'A';
             return b;
         }(),
         "not a RIFF WAVE file"},
        {"not RIFF", Cat({Chunk("RIFX", Bytes{'W', 'A', 'V', 'E'}), fmt16, data}), "not a RIFF WAVE file"},
        {"empty file", {}, "the file is empty"},
    };
    for (const Case& c : cases) {
        Track t;
        // Values no file here contains, so any change by a failed read would be seen.
        t.SampleRate = 1234;
        t.Left = {9.0};
        std::string why;
        std::istringstream in(std::string(c.file.begin(), c.file.end()), std::ios::binary);
        EXPECT_FALSE(ReadWavStream(in, t, 0.0, 180.0, &why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
        EXPECT_EQ(t.SampleRate, 1234) << c.what; // a failed read leaves the track alone
        EXPECT_EQ(t.Left, DataArray({9.0})) << c.what;
    }

    // A prefix of a good file that ends before the first whole frame of its data fails; from there on
    // the whole frames present are read.
    const Bytes good =
        Riff(Cat({Chunk("LIST", Bytes{1, 2, 3}), Chunk("fmt ", ExtensibleFmtBody(2, 48000, 24, 24, 1)),
                  Chunk("data", Samples24({1, 2, 3, 4, 5, 6}))}));
    // The data body is the last thing in the file: 6 samples x 3 bytes = 18, an even number
    // without a pad byte. This is therefore the position of the first sample byte.
    const std::size_t samplesAt = good.size() - 18;
    Track t;
    // Cuts the file after every possible number of bytes, so each header field is once the place
    // where the file ends.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const bool read = ReadBytes(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), t);
        // Two channels of 3 bytes make frames of 6 bytes, so reading starts to succeed with the
        // sixth sample byte.
        EXPECT_EQ(read, n >= samplesAt + 6) << n;
        if (read) {
            // Whole frames count and the rest is dropped: 11 sample bytes give 1 frame, 12 give 2.
            EXPECT_EQ(t.Frames, static_cast<int>((n - samplesAt) / 6)) << n;
        }
    }
    EXPECT_TRUE(ReadBytes(good, t));
    EXPECT_EQ(t.Frames, 3);
}

// Damaged and foreign files from other programs: what the user is told through the error reporter.
TEST_F(WavFileTest, FilesGiveTheirReasonThroughTheReporter) {
    test::RecordingReporter reporter;
    Track t;
    std::string why;
    EXPECT_FALSE(ReadWavFile("a", t, 0, 180, &why)); // name shorter than 2 characters
    EXPECT_EQ(why, "no file name");
    EXPECT_FALSE(ReadWavFile(dir_.string(), t, 0, 180, &why));
    EXPECT_EQ(why, "it is a folder");
    EXPECT_TRUE(reporter.messages.empty()); // the caller that asks for the reason reports it

    // From here on no text argument is passed, so the messages go to the reporter.
    EXPECT_FALSE(ReadWavFile(PathOf("missing.wav"), t, 0, 180));
    Spit(PathOf("float.wav"),
         Riff(Cat({Chunk("fmt ", FmtBody(3, 1, 48000, 32)), Chunk("data", Bytes(8, 0))})));
    EXPECT_FALSE(ReadWavFile(PathOf("float.wav"), t, 0, 180));
    // 96000 bytes are 48000 frames of one 16-bit channel.
    Bytes cut = Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", Bytes(96000, 0))}));
    // Takes off two bytes for each of the 35655 frames that are to be missing; the sizes in the
    // headers still promise 48000.
    cut.resize(cut.size() - 2 * (48000 - 12345));
    Spit(PathOf("cut.wav"), cut);
    // Counts as a success, yet a message is sent, because the user should know that the recording
    // is shorter than it claims.
    EXPECT_TRUE(ReadWavFile(PathOf("cut.wav"), t, 0, 180));
    EXPECT_EQ(t.Frames, 12345);
    // One message for each of the three reads without a text argument; the two refusals before
    // them added none.
    ASSERT_EQ(reporter.messages.size(), 3u);
    EXPECT_EQ(reporter.messages[0], "Cannot read \"" + PathOf("missing.wav") +
                                        "\": cannot open the file (No such file or directory)");
    EXPECT_EQ(reporter.messages[1],
              "Cannot read \"" + PathOf("float.wav") + "\": unsupported format: 32-bit float");
    EXPECT_EQ(reporter.messages[2],
              "\"" + PathOf("cut.wav") +
                  "\" is damaged or unusual; it was read as follows: file ends inside the "
                  "data: 12345 of 48000 frames");
}

// A recording cut off by a crash ends inside its data; a streaming recorder may leave the RIFF and data
// sizes at 0 or 0xFFFFFFFF. Each reads the whole frames that are there, and says so.
TEST_F(WavFileTest, CutAndStreamedRecordingsReadTheFramesPresent) {
    // Two 16-bit channels make frames of 4 bytes, the number behind the frame counts in the
    // warnings.
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 2, 48000, 16));
    const Bytes frames = Samples16({100, -100, 200, -200, 300, -300});
    Bytes oddTail = Riff(Cat({fmt, Chunk("data", frames)}));
    // Leaves 9 of the 12 sample bytes: two whole frames and one byte, which is dropped.
    oddTail.resize(oddTail.size() - 3); // half a frame and one byte more are gone
    struct Case {
        const char* what;
        Bytes file;
        int frames;
        // Empty where there is nothing to tell. A RIFF size of 0xFFFFFFFF alone brings no warning
        // as long as the data size is right.
        const char* warning;
    } cases[] = {
        {"whole file", Riff(Cat({fmt, Chunk("data", frames)})), 3, ""},
        {"data size beyond the file", Riff(Cat({fmt, Chunk("data", frames, 4 * 48000)})), 3,
         "file ends inside the data: 3 of 48000 frames"},
        {"cut inside a frame", oddTail, 2, "file ends inside the data: 2 of 3 frames"},
        {"data size 0xFFFFFFFF", Riff(Cat({fmt, Chunk("data", frames, 0xFFFFFFFF)})), 3,
         "data size not filled in (0xFFFFFFFF): read 3 frames to the end of the file"},
        {"data and RIFF sizes 0", Riff(Cat({fmt, Chunk("data", frames, 0)}), 0), 3,
         "data size not filled in (0): read 3 frames to the end of the file"},
        {"RIFF size 0xFFFFFFFF", Riff(Cat({fmt, Chunk("data", frames)}), 0xFFFFFFFF), 3, ""},
    };
    for (const Case& c : cases) {
        Track t;
        // Shows that the text is also rewritten on success, to nothing if the file has no fault.
        std::string why = "unchanged";
        std::istringstream in(std::string(c.file.begin(), c.file.end()), std::ios::binary);
        ASSERT_TRUE(ReadWavStream(in, t, 0.0, 180.0, &why)) << c.what << ": " << why;
        EXPECT_EQ(why, c.warning) << c.what;
        EXPECT_EQ(t.Frames, c.frames) << c.what;
        ASSERT_EQ(t.Left.size(), static_cast<std::size_t>(c.frames)) << c.what;
        for (int i = 0; i < c.frames; ++i) {
            // Frame i holds 100 x (i + 1) on the left and its negative on the right, so swapped
            // channels or a shifted start would show.
            EXPECT_EQ(t.Left[i], 100.0 * (i + 1) / 32768.0) << c.what;
            EXPECT_EQ(t.Right[i], -100.0 * (i + 1) / 32768.0) << c.what;
        }
    }
}

// Layouts that break the chunk rules but leave the samples and their format known: the data is read
// whole, and what was unusual is said.
TEST_F(WavFileTest, UnusualLayoutsAreReadWithTheirWarning) {
    // This chunk takes 8 + 18 = 26 bytes, and the data chunk after it 8 + 8 = 16; the RIFF sizes
    // below are worked out from these numbers.
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
    const Bytes data = Chunk("data", Samples16({100, 200, 300, 400}));
    Bytes list = Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'a', 'b', 'c'});
    list.pop_back(); // the pad byte after the odd body left out
    // 40 is 4 for "WAVE", 26 for the format chunk and 10 of the data chunk, which puts the
    // declared end after the first sample. All four samples must be read nevertheless.
    const std::string small =
        "the RIFF size (40 bytes) is smaller than the chunks it holds: read the data chunk as it stands";
    struct Case {
        const char* what;
        Bytes file;
        // Data before its format is accepted without a warning. Where two things are unusual, both
        // texts appear, joined by a semicolon.
        std::string warning;
    } cases[] = {
        {"RIFF size cuts into the data", Riff(Cat({fmt, data}), 4 + 26 + 10), small},
        {"RIFF size ends before the data chunk", Riff(Cat({fmt, data}), 4 + 26 - 2),
         "the RIFF size (28 bytes) is smaller than the chunks it holds: read the data chunk as it stands"},
        {"data before fmt", Riff(Cat({data, fmt})), ""},
        {"odd chunk without its pad byte before the data", Riff(Cat({fmt, list, data})),
         "the chunk \"LIST\" of odd size 7 has no pad byte: the chunks after it were read from where it "
         "ends"},
        {"odd chunk without its pad byte before fmt", Riff(Cat({list, fmt, data})),
         "the chunk \"LIST\" of odd size 7 has no pad byte: the chunks after it were read from where it "
         "ends"},
        {"a second data chunk", Riff(Cat({fmt, data, Chunk("data", Samples16({9, 9}))})),
         "a second data chunk (4 bytes) was ignored"},
        {"both", Riff(Cat({fmt, data, Chunk("data", Samples16({9}))}), 4 + 26 + 10),
         small + "; a second data chunk (2 bytes) was ignored"},
    };
    for (const Case& c : cases) {
        Track t;
        std::string why = "unchanged";
        std::istringstream in(std::string(c.file.begin(), c.file.end()), std::ios::binary);
        // A duration of 0 reads to the end of the data.
        ASSERT_TRUE(ReadWavStream(in, t, 0.0, 0.0, &why)) << c.what << ": " << why;
        EXPECT_EQ(why, c.warning) << c.what;
        EXPECT_EQ(t.SampleRate, 8000) << c.what;
        EXPECT_EQ(t.Left, DataArray({100 / 32768.0, 200 / 32768.0, 300 / 32768.0, 400 / 32768.0})) << c.what;
    }

    // Samples of a data chunk whose size was never filled in are not taken for chunks, even where
    // they spell a chunk header.
    const Bytes spelled = Riff(Cat({fmt, Chunk("data", Bytes{'d', 'a', 't', 'a', 2, 0, 0, 0}, 0)}), 0);
    Track t;
    std::string why;
    std::istringstream in(std::string(spelled.begin(), spelled.end()), std::ios::binary);
    ASSERT_TRUE(ReadWavStream(in, t, 0.0, 0.0, &why));
    EXPECT_EQ(why, "data size not filled in (0): read 4 frames to the end of the file");
    // The eight bytes spell the head of a data chunk of size 2, but are read as samples: 8 bytes /
    // 2 = 4 frames.
    EXPECT_EQ(t.Frames, 4);
}

TEST_F(WavFileTest, KeepsTheRequestedSpan) {
    // 10 Hz, 30 frames numbered by their sample value.
    Bytes samples;
    // The largest value is 29 x 1024 = 29696, which still fits a signed 16-bit sample.
    for (int i = 0; i < 30; ++i) Put16(samples, static_cast<std::uint32_t>(i * 1024));
    // At 10 Hz a tenth of a second is one frame, so times turn into frame numbers easily: start
    // 1.0 and duration 1.5 keep frames 10 to 24.
    const Bytes file = Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 10, 16)), Chunk("data", samples)}));
    struct Case {
        double start, duration;
        // The first frame kept and the number of frames kept, worked out from the times at 10 Hz.
        // A start that is not a number counts as 0, and an infinite duration runs to the end.
        std::size_t first, count;
        bool ok;
    } cases[] = {
        {0.0, 180.0, 0, 30, true}, // a file shorter than the duration is kept whole
        {0.0, 2.0, 0, 20, true},   // 2 s are 20 frames
        {0.0, 0.0, 0, 30, true},   // no duration: to the end
        {0.0, -1.0, 0, 30, true},
        {1.0, 1.5, 10, 15, true},
        {2.5, 0.0, 25, 5, true},
        {-3.0, 1.0, 0, 10, true}, // a negative start counts from the beginning
        {3.0, 1.0, 0, 0, false},  // nothing left after the start
        {0.0, 0.01, 0, 0, false}, // less than one frame
        {std::nan(""), std::numeric_limits<double>::infinity(), 0, 30, true},
    };
    for (const Case& c : cases) {
        Track t;
        // A span without a whole frame is a failed read: start 3.0 is frame 30, just past the last
        // one, and 0.01 seconds are a tenth of a frame.
        ASSERT_EQ(ReadBytes(file, t, c.start, c.duration), c.ok) << c.start << " " << c.duration;
        if (!c.ok) continue;
        ASSERT_EQ(t.Left.size(), c.count) << c.start << " " << c.duration;
        // Samples are numbered, so the first value tells which frame the span begins with.
        EXPECT_EQ(t.Left.front(), static_cast<double>(c.first) * 1024 / 32768.0);
        // The frame count stays that of the file, even when the span keeps fewer.
        EXPECT_EQ(t.Frames, 30);
    }
}

TEST_F(WavFileTest, WritesTheExactHeaderAndReplacesFilesWhole) {
    const std::string path = PathOf("out.wav");
    Spit(path, Bytes(1000, 0x55)); // an older, longer file
    const std::int16_t samples[] = {32767, -32768, 5};
    // The length is passed in bytes, not samples: three 16-bit values are 6.
    ASSERT_TRUE(WriteWavFile(path, samples, sizeof samples, 1, 48000, 16));

    Bytes expected =
        Riff(Cat({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", Samples16({32767, 0x8000, 5}))}));
    EXPECT_EQ(Slurp(path), expected);
    // The header has 46 bytes: 12 for the RIFF head, 26 for the format chunk with its extension
    // size, and 8 for the head of the data chunk.
    EXPECT_EQ(expected.size(), 46u + sizeof samples);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"out.wav"}); // no temporary file left

    // An odd data size gets the pad byte, counted in the RIFF size but not in the data size.
    const unsigned char odd[] = {1, 2, 3};
    ASSERT_TRUE(WriteWavFile(path, odd, 3, 1, 8000, 8));
    const Bytes written = Slurp(path);
    ASSERT_EQ(written.size(), 46u + 3 + 1);
    // 50 bytes in the file less the first 8 give 42. Two of the four size bytes are enough to
    // compare such small numbers.
    EXPECT_EQ(written[4] | written[5] << 8, 46 + 3 + 1 - 8);
    // The data size stands at 12 + 26 + 4 = 42, right before the samples.
    EXPECT_EQ(written[42] | written[43] << 8, 3);
    EXPECT_EQ(written.back(), 0);

    // Stereo 24-bit: block align and bytes per second follow the format.
    const unsigned char frame[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(WriteWavFile(path, frame, 6, 2, 96000, 24));
    Track t;
    ASSERT_TRUE(ReadWavFile(path, t, 0, 180));
    // Covers the derived fields as well: a block of 2 x 3 = 6 bytes and 96000 x 6 = 576000 bytes
    // per second.
    EXPECT_EQ(Slurp(path),
              Riff(Cat({Chunk("fmt ", FmtBody(1, 2, 96000, 24)), Chunk("data", Bytes(frame, frame + 6))})));
    EXPECT_EQ(t.Frames, 1);

    // Refused arguments and failed writes leave the existing file as it was and leave nothing behind.
    const Bytes before = Slurp(path);
    // The first five calls each spoil one argument: no data, a negative length, no channels, no
    // rate, no bits. The sixth names a folder that does not exist, and the writer must not create
    // it.
    EXPECT_FALSE(WriteWavFile(path, nullptr, 4, 1, 48000, 16));
    EXPECT_FALSE(WriteWavFile(path, frame, -1, 1, 48000, 16));
    EXPECT_FALSE(WriteWavFile(path, frame, 6, 0, 48000, 16));
    EXPECT_FALSE(WriteWavFile(path, frame, 6, 1, 0, 16));
    EXPECT_FALSE(WriteWavFile(path, frame, 6, 1, 48000, 0));
    EXPECT_FALSE(WriteWavFile(PathOf("no/such/folder/x.wav"), frame, 6, 1, 48000, 16));
    fs::create_directory(PathOf("taken.wav"));
    EXPECT_FALSE(WriteWavFile(PathOf("taken.wav"), frame, 6, 1, 48000, 16)); // a folder of that name
    EXPECT_EQ(Slurp(path), before);
    // The good file and the folder made above; a temporary file from a failed write would be a
    // third entry.
    EXPECT_EQ(DirEntries().size(), 2u);

    // A name at the file system's length limit still gets a temporary name that fits beside it.
    const std::string longName = std::string(251, 'n') + ".wav";
    // 251 + 4 = 255 characters, so a temporary name made by adding to this one would be too long.
    ASSERT_TRUE(WriteWavFile(PathOf(longName), frame, 6, 1, 48000, 16));
    EXPECT_EQ(DirEntries().size(), 3u);
}

TEST_F(WavFileTest, SaveArrayAsWavScalesStepsAndClips) {
    // Saving an array takes no sample rate as an argument and uses the published one, so this has
    // to come first. The rate is checked after reading the file back.
    PublishSampleRate(48000);
    const std::string path = PathOf("a.wav");
    Track t;
    // Skips the 46 header bytes and joins two bytes at a time, low byte first; the conversion to a
    // signed 16-bit type brings back the sign.
    auto samples16 = [&] {
        const Bytes b = Slurp(path);
        std::vector<int> out;
        for (std::size_t i = 46; i + 1 < b.size(); i += 2)
            out.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
        return out;
    };
    // The same for four bytes. The top byte is made unsigned before its shift, since shifting it
    // by 24 as a signed int could overflow.
    auto samples32 = [&] {
        const Bytes b = Slurp(path);
        std::vector<std::int64_t> out;
        for (std::size_t i = 46; i + 3 < b.size(); i += 4)
            out.push_back(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16) |
                                          static_cast<std::uint32_t>(b[i + 3]) << 24));
        return out;
    };

    ASSERT_TRUE(SaveArrayAsWav({0.5, -0.25}, path, 1, 0.0, 16));
    // A fourth argument of 0 scales the largest sample to about 0.98 of full scale: 32112 / 32768
    // is 0.97998. The other sample keeps its ratio to it, so -0.25 becomes -16056.
    EXPECT_EQ(samples16(), (std::vector<int>{32112, -16056}));
    ASSERT_TRUE(ReadWavFile(path, t, 0, 180));
    EXPECT_EQ(t.SampleRate, 48000);
    EXPECT_EQ(t.Left, DataArray({32112 / 32768.0, -16056 / 32768.0}));

    // A fourth argument other than 0 is used as the factor itself: 0.5 x 1.0 gives 16384, half of
    // full scale.
    ASSERT_TRUE(SaveArrayAsWav({0.5, -0.25}, path, 1, 1.0, 7)); // bits other than 32 write 16
    EXPECT_EQ(samples16(), (std::vector<int>{16384, -8192}));
    // Two samples of 2 bytes each, which proves the 16-bit width apart from the values.
    EXPECT_EQ(Slurp(path).size(), 46u + 4);

    ASSERT_TRUE(SaveArrayAsWav({1, 9, 2, 9, 3}, path, 2, 0.0, 16)); // indices 0 and 2
    // 5 values / step 2 give 2 samples, so the 3 at index 4 is not written. The skipped values do
    // not count for the scaling either: the peak is 2, not 9.
    EXPECT_EQ(samples16(), (std::vector<int>{16056, 32112}));

    // Past full scale clips; non-numbers are silence and do not take part in the scaling.
    ASSERT_TRUE(SaveArrayAsWav({0.5, -0.5, 0.1}, path, 1, 4.0, 16));
    // With the factor 4 the first two values reach 2.0 and -2.0 and stop at the limits, while 0.1
    // becomes 0.4, which is 13107.
    EXPECT_EQ(samples16(), (std::vector<int>{32767, -32768, 13107}));
    ASSERT_TRUE(
        SaveArrayAsWav({std::nan(""), 0.5, -std::numeric_limits<double>::infinity()}, path, 1, 0.0, 16));
    // Were the infinity taken as the peak, 0.5 would be scaled down to nothing; instead it is the
    // largest value and lands on 32112.
    EXPECT_EQ(samples16(), (std::vector<int>{0, 32112, 0}));
    ASSERT_TRUE(SaveArrayAsWav({0.0, 0.0}, path, 1, 0.0, 16)); // silence stays silence
    EXPECT_EQ(samples16(), (std::vector<int>{0, 0}));

    ASSERT_TRUE(SaveArrayAsWav({1.0, -1.0, 0.5}, path, 1, 1.0, 32)); // 2^31 does not fit: clipped
    // Clipping is needed on the positive side alone: -1.0 gives exactly -2^31, which fits.
    EXPECT_EQ(samples32(), (std::vector<std::int64_t>{2147483647, -2147483648LL, 1073741824}));
    ASSERT_TRUE(ReadWavFile(path, t, 0, 180));
    EXPECT_EQ(t.BitDepth, 24);
    ASSERT_TRUE(SaveArrayAsWav({-2.0, 1.0}, path, 1, 0.0, 32));
    // The peak 2.0 goes to 0.98 x 2^31, about 2104533975. Half of it is 1052266987.52, which is
    // rounded to the nearest whole number and not cut off.
    EXPECT_EQ(samples32(), (std::vector<std::int64_t>{-2104533975, 1052266988}));

    // Nothing to write gives False and writes nothing.
    const std::string none = PathOf("none.wav");
    EXPECT_FALSE(SaveArrayAsWav({}, none, 1, 0.0, 16));
    // A step larger than the array leaves 2 / 3 = 0 samples, so this is refused like an empty
    // array. A step of 0 or below is refused too.
    EXPECT_FALSE(SaveArrayAsWav({1, 2}, none, 3, 0.0, 16));
    EXPECT_FALSE(SaveArrayAsWav({1, 2}, none, 0, 0.0, 16));
    EXPECT_FALSE(SaveArrayAsWav({1, 2}, none, -1, 0.0, 16));
    // The refusals come before the file is made, so not even an empty one appears.
    EXPECT_FALSE(fs::exists(none));
}

} // namespace
} // namespace kel
