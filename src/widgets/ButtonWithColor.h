#pragma once
// A push button with a glyph whose face, glyph and caption are painted on a chosen colour, with the
// stock kinds (OK, Cancel, Help, Yes, No, Close, ...) of the usual bitmap button.

#include <QColor>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

class QShortcut;

namespace kel {

enum TBitBtnWithColorKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// The glyph of a button: a source bitmap holding NumGlyphs images side by side (up, disabled,
// down, exclusive). Its bottom-left pixel is the transparent colour. Missing images are derived:
// disabled from the up image, down and exclusive as the up image.
class TButtonGlyph {
public:
    void SetGlyph(const QPixmap& source) { source_ = source; }
    const QPixmap& Glyph() const { return source_; }
    void SetNumGlyphs(int n) { numGlyphs_ = std::clamp(n, 1, 4); }
    int NumGlyphs() const { return numGlyphs_; }
    bool IsEmpty() const { return source_.isNull(); }
    QSize ImageSize() const;
    // The image for a state, transparent where the source has its transparent colour.
    QPixmap Image(TButtonState state) const;

private:
    QPixmap source_;
    int numGlyphs_ = 1;
};

class TBitBtnWithColor : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtnWithColor(QWidget* parent = nullptr);

    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    QPixmap Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int n);
    // Reads bkCustom once default, cancel, modal result or glyph no longer match the stock kind.
    TBitBtnWithColorKind Kind() const;
    void SetKind(TBitBtnWithColorKind kind);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l);
    int Margin() const { return margin_; }
    void SetMargin(int m); // -1 centres; values below -1 are refused
    int Spacing() const { return spacing_; }
    void SetSpacing(int s);
    TButtonStyle Style() const { return style_; }
    void SetStyle(TButtonStyle s);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }
    bool Cancel() const { return cancel_; }
    // A Cancel button is pressed by Esc anywhere in its window.
    void SetCancel(bool c);

signals:
    // The button's click for every kind except Help (which opens help) and Close (which closes
    // the window); connect here rather than to clicked().
    void OnClick();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Clicked();
    TButtonState State() const;

    QColor color_;
    TButtonGlyph glyph_;
    TBitBtnWithColorKind kind_ = bkCustom;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    TButtonStyle style_ = bsAutoDetect;
    int modalResult_ = 0;
    bool cancel_ = false;
    QShortcut* escape_ = nullptr;
};

} // namespace kel
