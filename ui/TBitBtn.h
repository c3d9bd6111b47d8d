#pragma once

// The pages' bitmap button, as the forms are designed with it: a caption (a leading "=" names a picture of
// the button glyph library, "\n" breaks the line), a glyph, the function-key digit in its "hint" and a
// number in its "tag". The shell replaces every enabled one by an owner-drawn button at each page's set-up
// and hides the others; the replacement's click runs OnClick with this button as the sender.

#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <functional>

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(QObject* sender)>;

    explicit TBitBtn(QWidget* parent = nullptr);
    // A button at x, y of w x h pixels inside the parent.
    TBitBtn(QWidget* parent, const QString& name, const QString& caption, const QString& hint, int x, int y,
            int w = 76, int h = 76);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph) { glyph_ = glyph; }

    // The handler of a click; none does nothing.
    ClickHandler OnClick;
    // Runs the click handler with this button as the sender, whatever the button's visibility: the
    // replacement and the function keys press the hidden button this way.
    void Click();

private:
    QPixmap glyph_;
};
