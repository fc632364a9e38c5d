/*
 * Implements a push button that paints its own face, glyph and caption on a chosen colour. SetKind
 * fills in a stock kind's caption, glyph, default and cancel roles and modal result from one
 * table, and Kind checks the button against that table again. A click arrives in Clicked, which
 * opens help, closes the window, or emits OnClick and then ends the dialog. Painting asks State
 * which glyph image to use and lays glyph and caption out as one block.
 */
#include "widgets/ButtonWithColor.h"

#include "widgets/UseHTMLHelp.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace kel {
namespace {

struct StockKind {
    const char* caption;
    int modalResult;
    bool isDefault;
    bool isCancel;
    QStyle::StandardPixmap pixmap;
};

// The rows are indexed directly by the enum value, so their order must follow
// TBitBtnWithColorKind; a new kind needs its row at the same position. The modal results match the
// ModalResult codes where those exist, for example 6 for Yes.
const StockKind& Stock(TBitBtnWithColorKind k) {
    static const StockKind table[] = {
        {"", 0, false, false, QStyle::SP_CustomBase},
        {"OK", 1, true, false, QStyle::SP_DialogOkButton},
        {"Cancel", 2, false, true, QStyle::SP_DialogCancelButton},
        {"&Help", 0, false, false, QStyle::SP_DialogHelpButton},
        {"&Yes", 6, true, false, QStyle::SP_DialogYesButton},
        {"&No", 7, false, true, QStyle::SP_DialogNoButton},
        {"&Close", 0, false, false, QStyle::SP_DialogCloseButton},
        {"Abort", 3, false, false, QStyle::SP_DialogAbortButton},
        {"&Retry", 4, false, false, QStyle::SP_DialogRetryButton},
        {"&Ignore", 5, false, false, QStyle::SP_DialogIgnoreButton},
        {"&All", 8, false, false, QStyle::SP_DialogYesToAllButton},
    };
    return table[k];
}

// The stock glyph: the up and the disabled image side by side.
QPixmap StockGlyph(QStyle* style, QStyle::StandardPixmap sp) {
    const QIcon icon = style->standardIcon(sp);
    const QPixmap up = icon.pixmap(16, 16, QIcon::Normal);
    const QPixmap dis = icon.pixmap(16, 16, QIcon::Disabled);
    QPixmap both(32, 16);
    // A new pixmap has undefined contents. The transparent fill also gives it an alpha channel, so
    // TButtonGlyph::Image does not apply its colour mask to stock glyphs.
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawPixmap(0, 0, up);
    p.drawPixmap(16, 0, dis);
    return both;
}

} // namespace

QSize TButtonGlyph::ImageSize() const {
    if (source_.isNull()) return {};
    // SetNumGlyphs keeps the divisor within 1 to 4. A 64 pixel wide source with 4 images gives 16
    // each; with 50 pixels each gets 12 and the last 2 columns are unused.
    return {source_.width() / numGlyphs_, source_.height()};
}

QPixmap TButtonGlyph::Image(TButtonState state) const {
    if (source_.isNull()) return {};
    const QSize size = ImageSize();
    int index = static_cast<int>(state);
    // The state's enum value is the image's position. With 2 images bsDisabled (1) has its own,
    // while bsDown (2) and bsExclusive (3) fall back to the up image.
    if (index >= numGlyphs_) index = 0;
    QPixmap image = source_.copy(index * size.width(), 0, size.width(), size.height());
    if (!image.hasAlphaChannel()) {
        // The transparent colour is read from the bottom-left pixel of the image just cut out, so
        // images in one source may use different ones. A source with an alpha channel skips this.
        const QColor transparent = image.toImage().pixelColor(0, image.height() - 1);
        image.setMask(image.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    if (state == bsDisabled && numGlyphs_ < 2) {
        QStyleOption opt;
        image = QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &opt);
    }
    return image;
}

TBitBtnWithColor::TBitBtnWithColor(QWidget* parent) : QPushButton(parent) {
    color_ = palette().color(QPalette::Button);
    connect(this, &QPushButton::clicked, this, &TBitBtnWithColor::Clicked);
}

void TBitBtnWithColor::SetColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update(); // the glyph images are drawn on the new colour at the next paint
}

void TBitBtnWithColor::SetGlyph(const QPixmap& glyph) {
    glyph_.SetGlyph(glyph);
    // Clicked goes by kind_, so a Help or Close button given its own glyph from here on acts as an
    // ordinary button.
    kind_ = bkCustom;
    update();
}

void TBitBtnWithColor::SetNumGlyphs(int n) {
    glyph_.SetNumGlyphs(std::min(n, 4));
    update();
}

// The comparison is made on each call and kind_ stays as set: an OK button whose modal result
// becomes 5 reads bkCustom, and reads bkOK again once it is back to 1. Clicked uses kind_ itself,
// so a changed Close button still closes its window.
TBitBtnWithColorKind TBitBtnWithColor::Kind() const {
    if (kind_ == bkCustom) return bkCustom;
    const StockKind& s = Stock(kind_);
    if (isDefault() != s.isDefault || cancel_ != s.isCancel || modalResult_ != s.modalResult) return bkCustom;
    return kind_;
}

void TBitBtnWithColor::SetKind(TBitBtnWithColorKind kind) {
    // Going to bkCustom drops only the kind; caption, glyph, roles and modal result stay.
    if (kind == bkCustom) {
        kind_ = bkCustom;
        return;
    }
    const StockKind& s = Stock(kind);
    setDefault(s.isDefault);
    SetCancel(s.isCancel);
    // A caption already set is kept, also one left by an earlier kind: switching from OK to Cancel
    // still shows "OK".
    if (text().isEmpty()) setText(QString::fromLatin1(s.caption));
    modalResult_ = s.modalResult;
    // Goes to glyph_ directly, because the button's own SetGlyph would reset the kind to bkCustom.
    glyph_.SetGlyph(StockGlyph(style(), s.pixmap));
    glyph_.SetNumGlyphs(2);
    kind_ = kind;
    update();
}

// escape_ is non-null exactly while the button has the Cancel role, so repeated calls neither add
// a second shortcut nor delete one twice.
void TBitBtnWithColor::SetCancel(bool c) {
    cancel_ = c;
    if (c && !escape_) {
        escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] {
            if (isEnabled() && isVisible()) click();
        });
        escape_->setContext(Qt::WindowShortcut);
    } else if (!c && escape_) {
        delete escape_;
        escape_ = nullptr;
    }
}

void TBitBtnWithColor::SetLayout(TButtonLayout l) {
    if (l == layout_) return;
    layout_ = l;
    update();
}

void TBitBtnWithColor::SetMargin(int m) {
    if (m < -1 || m == margin_) return;
    margin_ = m;
    update();
}

void TBitBtnWithColor::SetSpacing(int s) {
    if (s == spacing_) return;
    spacing_ = s;
    update();
}

void TBitBtnWithColor::SetStyle(TButtonStyle s) {
    if (s == style_) return;
    style_ = s;
    update();
}

void TBitBtnWithColor::Clicked() {
    switch (kind_) {
    case bkHelp: {
        // The help of the nearest control up the parents that has a help context.
        for (QWidget* w = this; w; w = w->parentWidget()) {
            // A widget without the property yields 0 and the search moves to its parent; if none
            // has a context, the click does nothing.
            const int ctx = w->property("HelpContext").toInt();
            if (ctx != 0) {
                ShowHelpContext(ctx);
                break;
            }
        }
        return;
    }
    case bkClose:
        if (QWidget* form = window()) form->close();
        return;
    default:
        break;
    }
    emit OnClick();
    // Read after OnClick, so a handler can change the result, or set it to 0 to keep the dialog
    // open. In a window that is not a QDialog the result has no effect.
    if (modalResult_ != 0)
        if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(modalResult_);
}

// The order sets the priority: a disabled button that is also checked shows the disabled image.
TButtonState TBitBtnWithColor::State() const {
    if (!isEnabled()) return bsDisabled;
    if (isDown()) return bsDown;
    if (isChecked()) return bsExclusive;
    return bsUp;
}

void TBitBtnWithColor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    QRect r = rect();
    const bool down = isDown();
    const bool focused = hasFocus();
    const bool isDef = isDefault();

    if (isDef || focused) {
        p.setPen(pal.color(QPalette::WindowText));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, hence
        // the -1 here and for the face below.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    QColor pen;
    if (down) {
        pen = pal.color(QPalette::Dark);
    } else {
        qDrawShadePanel(&p, r, pal, false, 1);
        r.adjust(1, 1, -1, -1);
        pen = color_;
    }
    p.setPen(pen);
    p.setBrush(color_);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    // The frames above took the same amount from every side, so this does not move a centred
    // block; it changes the room and where a fixed margin starts counting.
    if (isDef) r = rect().adjusted(1, 1, -1, -1);
    if (down) r.translate(1, 1);

    // Glyph and caption, laid out as one block.
    const QPixmap image = glyph_.Image(State());
    const QSize gs = image.isNull() ? QSize() : image.size();
    const QString caption = text();
    const QFontMetrics fm(font());
    // Measured with the same mnemonic flag as the drawing below, so the ampersand adds no width.
    const QSize ts = caption.isEmpty() ? QSize() : fm.size(Qt::TextShowMnemonic, caption);
    const int gap = (gs.isEmpty() || ts.isEmpty()) ? 0 : spacing_;
    const bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    const int total = horizontal ? gs.width() + gap + ts.width() : gs.height() + gap + ts.height();
    const int extent = horizontal ? r.width() : r.height();
    // For a 75 pixel wide button, up and without focus or default role, r starts at 2 and is 71
    // wide. A 16 pixel glyph, gap 4 and 40 pixel caption total 60, so start is (71 - 60) / 2 = 5:
    // the glyph goes to x = 7 and the caption to x = 27.
    int start = margin_ < 0 ? (extent - total) / 2 : margin_;
    QPoint glyphPos, textPos;
    if (horizontal) {
        const int gy = r.top() + (r.height() - gs.height()) / 2;
        const int ty = r.top() + (r.height() - ts.height()) / 2;
        if (layout_ == blGlyphLeft) {
            glyphPos = {r.left() + start, gy};
            textPos = {r.left() + start + gs.width() + gap, ty};
        } else {
            textPos = {r.left() + start, ty};
            glyphPos = {r.left() + start + ts.width() + gap, gy};
        }
    } else {
        const int gx = r.left() + (r.width() - gs.width()) / 2;
        const int tx = r.left() + (r.width() - ts.width()) / 2;
        if (layout_ == blGlyphTop) {
            glyphPos = {gx, r.top() + start};
            textPos = {tx, r.top() + start + gs.height() + gap};
        } else {
            textPos = {tx, r.top() + start};
            glyphPos = {tx, r.top() + start + ts.height() + gap};
            glyphPos.setX(gx);
        }
    }
    if (!image.isNull()) p.drawPixmap(glyphPos, image);
    if (!caption.isEmpty()) {
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(QRect(textPos, ts), Qt::AlignCenter | Qt::TextShowMnemonic, caption);
    }
    if (isDef) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = rect().adjusted(4, 4, -4, -4);
        opt.backgroundColor = color_;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

} // namespace kel
