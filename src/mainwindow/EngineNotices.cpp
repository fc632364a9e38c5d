#include "mainwindow/EngineNotices.h"

namespace kel {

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
    default:
        why = QStringLiteral("The mixer of its sound card could not be opened.");
        break;
    }
    return {QStringLiteral("The record level of %1 cannot be set.").arg(device), why,
            QStringLiteral("Set its capture level to 0 dB in the system's mixer:"),
            QStringLiteral("the readings assume the gain of the record level control.")};
}

} // namespace kel
