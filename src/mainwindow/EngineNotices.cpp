/*
 * Turns engine notices and mixer results into the English text shown to the user. Both functions
 * build their result from the arguments alone and keep no state, so the order of calls does not
 * matter. Engine strings are read as UTF-8.
 */
#include "mainwindow/EngineNotices.h"

namespace kel {

// Only the two calibration notices and AnalysisFailed use the detail; the others drop it.
QString EngineNoticeText(EngineNotice notice, const std::string& detail) {
    switch (notice) {
    case EngineNotice::CalibrationFileRejected:
        // The file and what is wrong with it, under the fixed text.
        return QStringLiteral("kvm file load error! MUST LOAD A CORRECT KVM FILE") +
               (detail.empty() ? QString() : "\n\n" + QString::fromStdString(detail));
    case EngineNotice::CalibrationFileMissing:
        // The files that are gone and the calibration that measures instead.
        return QStringLiteral("Microphone calibration file not available") +
               (detail.empty() ? QString() : ":\n\n" + QString::fromStdString(detail));
    case EngineNotice::CaptureListFailed:
        return QStringLiteral("Err in ListWavDevices");
    case EngineNotice::PlayListFailed:
        return QStringLiteral("Err in ListPlayDevices");
    // Unlike the calibration cases, an empty detail is not tested here, so the text then ends
    // after the colon.
    case EngineNotice::AnalysisFailed:
        return QStringLiteral("Analysis error: ") + QString::fromStdString(detail);
    case EngineNotice::ReferenceFileMissing:
        return QStringLiteral("file IPS.kvr is missing");
    case EngineNotice::NoiseFileMissing:
        return QStringLiteral("PPN Wav file is missing! Cannot start");
    case EngineNotice::BufferMemoryFailed:
        return QStringLiteral("Could not allocate buffer memory!");
    }
    // Reached by a notice that has no case above: its name is shown instead of an empty message.
    return QString::fromLatin1(EngineNoticeName(notice));
}

QStringList RecordGainUnsetLines(MixerStatus status, const std::string& captureDevice) {
    const QString device =
        captureDevice.empty() ? QStringLiteral("the capture device") : QString::fromStdString(captureDevice);
    QString why;
    switch (status) {
    case MixerStatus::NoControl:
        why = QStringLiteral("Its sound card has no capture level control in dB.");
        break;
    case MixerStatus::Failed:
        why = QStringLiteral("Its sound card's mixer refused the setting.");
        break;
    // Takes every status but the two above, even a successful one, so call this only when the
    // level could not be set.
    default:
        why = QStringLiteral("The mixer of its sound card could not be opened.");
        break;
    }
    return {QStringLiteral("The record level of %1 cannot be set.").arg(device), why,
            QStringLiteral("Set its capture level to 0 dB in the system's mixer:"),
            QStringLiteral("the readings assume the gain of the record level control.")};
}

} // namespace kel
