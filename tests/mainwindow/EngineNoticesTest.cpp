// The window's words for what the engine reports as codes.

#include "mainwindow/EngineNotices.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(EngineNotices, EachNoticeHasTheProgramsWords) {
    struct Case {
        EngineNotice notice;
        const char* detail;
        const char* words;
    };
    // The first two rows share a notice: an empty detail adds nothing, while a given one follows
    // after a blank line. AnalysisFailed instead puts its detail on the same line after the colon.
    const Case cases[] = {
        {EngineNotice::CalibrationFileRejected, "", "kvm file load error! MUST LOAD A CORRECT KVM FILE"},
        {EngineNotice::CalibrationFileRejected, "/a/1234567.kvm: line 3: decimal commas",
         "kvm file load error! MUST LOAD A CORRECT KVM FILE\n\n/a/1234567.kvm: line 3: decimal commas"},
        {EngineNotice::CalibrationFileMissing, "/a/1234567.kvm: not found",
         "Microphone calibration file not available:\n\n/a/1234567.kvm: not found"},
        {EngineNotice::CaptureListFailed, "", "Err in ListWavDevices"},
        {EngineNotice::PlayListFailed, "", "Err in ListPlayDevices"},
        {EngineNotice::AnalysisFailed, "vector::_M_range_check", "Analysis error: vector::_M_range_check"},
        {EngineNotice::ReferenceFileMissing, "", "file IPS.kvr is missing"},
        {EngineNotice::NoiseFileMissing, "", "PPN Wav file is missing! Cannot start"},
        {EngineNotice::BufferMemoryFailed, "", "Could not allocate buffer memory!"},
    };
    // The whole text is compared, line breaks included, and the notice's name is printed on a
    // mismatch to show which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(EngineNoticeText(c.notice, c.detail).toStdString(), c.words) << EngineNoticeName(c.notice);
}

// The first line names the device and the second gives the reason, which depends on the mixer
// status. The size is asserted before indexing, as reading past the end of a QStringList is
// undefined.
TEST(EngineNotices, AnUnsetRecordGainNamesTheDeviceAndTheReason) {
    const QStringList noCard = RecordGainUnsetLines(MixerStatus::NoCard, "Kelvora v2: USB Audio (hw:1,0)");
    ASSERT_EQ(noCard.size(), 4);
    EXPECT_TRUE(noCard[0].contains("Kelvora v2: USB Audio (hw:1,0)"));
    EXPECT_TRUE(noCard[1].contains("could not be opened"));
    // With an empty device name the first line falls back to the general words "the capture
    // device".
    const QStringList noControl = RecordGainUnsetLines(MixerStatus::NoControl, "");
    EXPECT_TRUE(noControl[0].contains("the capture device"));
    EXPECT_TRUE(noControl[1].contains("no capture level control"));
}

} // namespace
} // namespace kel
