#pragma once
// The chart's one-line texts (legend titles, tick labels) drawn from layouts kept between paints:
// laying a text out again is most of what drawing it costs, and these texts seldom change. The
// pixels are drawText's own; what could come out otherwise (other alignments, several lines, a
// text larger than its rectangle, a transform other than a shift) is left to drawText.

#include <QFont>
#include <QStaticText>
#include <QString>

#include <unordered_map>

class QPainter;
class QRectF;

namespace kel {

class ChartText {
public:
    // As p.drawText(r, flags, text).
    void Draw(QPainter& p, const QRectF& r, int flags, const QString& text);
    // Off: every text goes to drawText (and the kept layouts are dropped).
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

private:
    bool enabled_ = true;
    // The painter's font and its device's resolution the kept layouts were made for.
    QFont font_;
    int dpiX_ = 0, dpiY_ = 0;
    double lineHeight_ = 0; // of one line in that font there
    std::unordered_map<QString, QStaticText> texts_;
};

} // namespace kel
