/*
 * Tests the kit's text measurement, pictures and controls by drawing them into QImages or grabbing
 * Views, then checking pixels, sizes and frames against values worked out inside each test. Font
 * checks cover wrapping, line height, use from another thread and which font families a language
 * gets. Image checks cover cap insets, nine-slice drawing and vector pictures drawn at their shown
 * pixel size. Label, Button and ImageView checks cover fitting, touch events, states and
 * animation. Buttons get real press, move and release events only after their root window is
 * exposed. The helpers below write the input files: a hand-built animated GIF and solid-colour
 * PNGs in a temporary directory.
 */
#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "support/Snapshot.h"
#include "support/Touch.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <functional>

using namespace kit;

namespace {
// A two-frame 2x2 GIF (red, then blue, 20 ms each, looping): enough for QMovie to animate.
QByteArray twoFrameGif()
{
    QByteArray g("GIF89a");
    // Appends v as two bytes, low byte first, which is how GIF stores its sizes.
    auto u16 = [&g](int v) { g.append(char(v & 0xFF)); g.append(char(v >> 8)); };
    // Width and then height of the whole picture, both 2.
    u16(2); u16(2);
    g.append(char(0x80)).append(char(0)).append(char(0)); // global table of 2 colours
    g.append("\xFF\x00\x00\x00\x00\xFF", 6);
    g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // One frame per colour index, so the first frame is filled with the first table colour and the
    // second frame with the second.
    for (char index : {char(0), char(1)}) {
        g.append("\x21\xF9\x04\x00\x02\x00\x00\x00", 8);
        // Each frame's descriptor places it over the whole 2x2 area at (0, 0).
        g.append(char(0x2C)); u16(0); u16(0); u16(2); u16(2); g.append(char(0));
        g.append(char(2)); // LZW minimum code size
        // Each pixel as clear code + literal keeps every code 3 bits wide.
        quint32 bits = 0;
        // bits holds output bits not yet written and count says how many of them are valid; each
        // new code goes in above the bits already held, least significant bit first.
        int count = 0;
        QByteArray data;
        auto put = [&](int code) {
            // count is below 8 on entry and grows by 3, so bits never holds more than 10 valid
            // bits and the quint32 cannot overflow.
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) { data.append(char(bits & 0xFF)); bits >>= 8; count -= 8; }
        };
        // Four pixels, each sent as the pair of codes described above.
        for (int i = 0; i < 4; ++i) { put(4); put(index); }
        // Ends the code stream; nine 3-bit codes make 27 bits, so the loop writes three whole
        // bytes and leaves 3 bits over.
        put(5);
        // The leftover bits go out in one last byte, giving 4 data bytes per frame.
        if (count > 0)
            data.append(char(bits & 0xFF));
        // The data is written as one sub-block with a length byte in front, then a zero-length
        // block; 4 bytes is far below the 255 one sub-block can hold.
        g.append(char(data.size())).append(data).append(char(0));
    }
    // Trailer byte that ends the file.
    g.append(char(0x3B));
    return g;
}

// Saves a picture of one solid colour as name.png inside dir and returns its path; the file lasts
// only as long as dir does.
QString writePng(const QTemporaryDir& dir, const QString& name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}
} // namespace

class ControlsTest final : public QObject {
    Q_OBJECT
private slots:
    void fontWrapsAtWidthAndMeasuresOffTheMainThread()
    {
        const Font font = Font::systemFont(14);
        const QString text = QStringLiteral("你好，这是一段需要换行的比较长的中文文字，用来测量。 And some English words too.");
        // Both measurements use a box 265 wide with no height limit; the short text is the
        // one-line reference for the wrapped one.
        const Rect one = font.boundingRect(QStringLiteral("你好"), {265, Font::kUnlimited});
        const Rect wrapped = font.boundingRect(text, {265, Font::kUnlimited});
        QVERIFY(one.height > 14 && one.height < 30);
        QVERIFY(wrapped.width <= 265);
        QVERIFY(wrapped.height >= 2 * one.height);
        QCOMPARE(font.boundingRect(QString(), {265, Font::kUnlimited}), (Rect{}));
        // An explicit newline gives exactly two lines of height, whatever the wrapping.
        QCOMPARE(font.boundingRect(QStringLiteral("a\nb"), {265, Font::kUnlimited}).height, 2 * one.height);

        Rect measured;
        // The lambda captures by reference, so wait() must return before measured is read and
        // before font goes out of scope; the result must match the main thread's exactly.
        QThread* worker = QThread::create([&] { measured = font.boundingRect(text, {265, Font::kUnlimited}); });
        worker->start();
        // A 5 second limit turns a hang into a test failure instead of a run that never ends.
        QVERIFY(worker->wait(5000));
        // QThread::create gives a thread with no parent, so it is deleted here after it has
        // finished.
        delete worker;
        QCOMPARE(measured, wrapped);
    }

    // Lines are 1.2 times the size, and the ink of Chinese and Latin text stays inside them.
    void linesAtTheSystemFontsHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::newRow("chinese 14") << QStringLiteral("汉字你好，测量") << 14.0;
        QTest::newRow("chinese 18") << QStringLiteral("汉字你好，测量") << 18.0;
        QTest::newRow("latin accents and descenders 18") << QStringLiteral("ÁÉÎ gjpqy") << 18.0;
        QTest::newRow("two lines 15") << QStringLiteral("第一行 Ég\n第二行 gy") << 15.0;
    }
    void linesAtTheSystemFontsHeight()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        const Font font = Font::systemFont(size);
        // A width of 1000 keeps every row on one line, so the number of lines comes only from
        // newlines.
        const Rect box = font.boundingRect(text, {1000, Font::kUnlimited});
        // Height is lines × size × 1.2; for example, the two-line row at size 15 gives 2 × 15 ×
        // 1.2 = 36.
        QCOMPARE(box.height, (text.count(QLatin1Char('\n')) + 1) * size * 1.2);
        QImage image(400, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The text is drawn into exactly its measured box, offset by 50 so ink above or left of
        // the box still lands on the canvas and is caught.
        const Rect area{50, 50, box.width, box.height};
        font.drawText(painter, text, area, Qt::AlignLeft | Qt::AlignTop, 0, Qt::black);
        painter.end();
        QRect ink;
        // Ink is the bounding box of every pixel darker than grey 250, so faint antialiased edges
        // count too.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 250)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        // One pixel of slack on each side allows for antialiasing that spills just past the box.
        QVERIFY2(area.toQt().adjusted(-1, -1, 1, 1).contains(QRectF(ink)),
                 qPrintable(QStringLiteral("ink %1..%2 outside %3..%4")
                                .arg(ink.top()).arg(ink.bottom()).arg(area.y).arg(area.maxY())));
    }

    // A picture with cap insets keeps its corners at any size, as a button's background and in
    // a scale-to-fill image view; stretched whole, the corner square would grow.
    void capInsetsKeepCorners_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("button background") << true;
        QTest::newRow("image view") << false;
    }
    void capInsetsKeepCorners()
    {
        QFETCH(bool, button);
        // Red top-left and blue bottom-right corners, each 10 pixels square, on green, so they
        // match the 10-pixel caps exactly.
        QImage source(40, 40, QImage::Format_ARGB32);
        source.fill(Qt::green);
        QPainter paint(&source);
        paint.fillRect(0, 0, 10, 10, Qt::red);
        paint.fillRect(30, 30, 10, 10, Qt::blue);
        paint.end();
        const Image picture = Image::fromQImage(source).resizableImageWithCapInsets({10, 10, 10, 10});
        QCOMPARE(picture.capInsets(), (EdgeInsets{10, 10, 10, 10}));
        // Left and right caps of 35 each add up to more than the 40-pixel width; the left keeps 35
        // and the right is cut to 40 − 35 = 5.
        QCOMPARE(Image::fromQImage(source).resizableImageWithCapInsets({10, 35, 10, 35}).capInsets(),
                 (EdgeInsets{10, 35, 10, 5})); // caps stay inside the picture
        View root(Rect{0, 0, 200, 120});
        // Shown at 200x120, five times the source width and three times its height.
        if (button)
            (new Button(Rect{0, 0, 200, 120}, &root))->setBackgroundImage(picture);
        else
            (new ImageView(Rect{0, 0, 200, 120}, &root))->setImage(picture);
        const QImage shot = root.grab().toImage();
        auto at = [&](int x, int y) { return QColor(shot.pixel(x, y)); };
        // (5,5) is in the red corner, which is not stretched, and (15,15) is already in the
        // stretched centre; stretched whole, the red square would be 50x30 and (15,15) would be
        // red.
        QCOMPARE(at(5, 5), QColor(Qt::red));
        QCOMPARE(at(15, 15), QColor(Qt::green));
        // (100,5) is in the top edge strip, which stretches only sideways, so it stays green.
        QCOMPARE(at(100, 5), QColor(Qt::green));
        // The blue corner covers 190..200 by 110..120, so (195,115) is inside it and (185,105) is
        // just outside.
        QCOMPARE(at(195, 115), QColor(Qt::blue));
        QCOMPARE(at(185, 105), QColor(Qt::green));
    }

    // A sliced picture drawn at a place and size is each slice of it stretched over its part of
    // the place, pixel for pixel, whether a slice is one colour or not.
    void slicesDrawnStretched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("answer bubble") << QStringLiteral("you") << QRectF(0, 0, 265, 600) << QPointF(7, 3);
        QTest::newRow("question bubble") << QStringLiteral("zuo") << QRectF(0, 0, 120, 44) << QPointF(0, 0);
        QTest::newRow("smaller than its caps") << QStringLiteral("you") << QRectF(0, 0, 20, 24) << QPointF(2, 2);
        // Fractional target origins and painter offsets check where slice edges land when
        // positions are not whole pixels.
        QTest::newRow("between pixels") << QStringLiteral("you") << QRectF(0.5, 0.25, 100, 60) << QPointF(1.5, 0);
        QTest::newRow("moved between pixels") << QStringLiteral("you") << QRectF(0, 0, 100, 60) << QPointF(0.5, 0.5);
    }
    void slicesDrawnStretched()
    {
        QFETCH(QString, name);
        QFETCH(QRectF, target);
        QFETCH(QPointF, offset);
        // The picture must have caps, or the comparison below would only test a plain stretch.
        const Image picture = Image::named(name);
        QVERIFY(picture.capInsets() != EdgeInsets{});
        const QImage source = picture.toQImage();
        const EdgeInsets caps = picture.capInsets();
        // Big enough for the largest target plus its offset (272 by 603).
        const QSize canvas(300, 640);
        // Both images are made the same way, with a white canvas, smooth scaling and the row's
        // offset, so only the drawing call differs.
        const auto painted = [&](const std::function<void(QPainter&)>& draw) {
            QImage shown(canvas, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::white);
            QPainter painter(&shown);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(offset);
            draw(painter);
            return shown;
        };
        const QImage drawn = painted([&](QPainter& painter) { picture.drawInRect(painter, target); });
        const QImage expected = painted([&](QPainter& painter) {
            // When the target is smaller than the caps, the caps shrink by the same factor; for
            // example, a target 20 wide with caps adding up to 40 halves them, while a larger
            // target keeps a factor of 1.
            const double sx = std::min(1.0, target.width() / (caps.left + caps.right));
            const double sy = std::min(1.0, target.height() / (caps.top + caps.bottom));
            // Inner slice edges are rounded to whole units, while the outer edges stay at the
            // target's own, possibly fractional, edges.
            const double xs[4] = {target.left(), std::round(target.left() + caps.left * sx),
                                  std::round(target.right() - caps.right * sx), target.right()};
            const double ys[4] = {target.top(), std::round(target.top() + caps.top * sy),
                                  std::round(target.bottom() - caps.bottom * sy), target.bottom()};
            // The matching edges in source pixels; each of the nine cells maps the source
            // rectangle between these onto the target rectangle between xs and ys.
            const double pxs[4] = {0, caps.left, source.width() - caps.right, double(source.width())};
            const double pys[4] = {0, caps.top, source.height() - caps.bottom, double(source.height())};
            // Nine drawImage calls, rows then columns, build the reference that drawInRect must
            // equal.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    painter.drawImage(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])), source,
                                      QRectF(QPointF(pxs[col], pys[row]), QPointF(pxs[col + 1], pys[row + 1])));
        });
        // The images must be equal pixel for pixel, not just close.
        QCOMPARE(drawn, expected);
    }

    // A vector picture is drawn for the pixels it covers where it is shown (its shown size at the
    // device's pixel ratio), not scaled from pixels drawn at another size; and drawn once.
    void vectorPicturesDrawnAtShownSize_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QByteArray>("background");
        QTest::newRow("1x") << 1.0 << QByteArray();
        QTest::newRow("2x") << 2.0 << QByteArray();
        // A rectangle covering the whole picture puts the shapes over an opaque background.
        QTest::newRow("opaque, over a picture") << 1.0 << QByteArray("<rect width='20' height='10' fill='#123'/>");
        QTest::newRow("opaque, 2x") << 2.0 << QByteArray("<rect width='20' height='10' fill='#123'/>");
    }
    void vectorPicturesDrawnAtShownSize()
    {
        QFETCH(double, ratio);
        QFETCH(QByteArray, background);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shapes.svg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A circle and a rectangle at fractional coordinates, so scaling pixels drawn at another
        // size would change their edge pixels.
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>" + background
                   + "<circle cx='5' cy='5' r='4.3' fill='#2a7'/>"
                     "<rect x='11.2' y='1.4' width='7.3' height='7.1' fill='#c33'/></svg>");
        file.close();
        const Image picture = Image::fromFile(path);
        // The picture's size is the size declared in the SVG.
        QCOMPARE(picture.size(), (Size{20, 10}));

        // 90x45 points, 4.5 times the declared size, which is 180x90 pixels at 2x.
        const QSize pixels = QSize(90, 45) * ratio;
        // The first paint draws straight onto the device, the next from pixels kept: both alike.
        const auto paint = [&] {
            QImage shown(pixels, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            // With the ratio set before painting, the painter works in points, so drawInRect must
            // render for ratio times the rectangle's size.
            shown.setDevicePixelRatio(ratio);
            QPainter painter(&shown);
            picture.drawInRect(painter, QRectF(0, 0, 90, 45));
            return shown;
        };
        const QImage first = paint();
        const QImage second = paint();
        QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter direct(&expected);
        // The reference is rendered straight over the whole pixel size, and the ratio is set only
        // afterwards, so this painter works in pixels.
        QSvgRenderer(path).render(&direct, QRectF(QPointF(), QSizeF(pixels)));
        direct.end();
        expected.setDevicePixelRatio(ratio);
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);

        // Kept, for copies of the image too.
        const Image copy = picture;
        // The test expects the copy's toQImage to return the same image data as the original's,
        // shown by equal cache keys.
        QCOMPARE(copy.toQImage().cacheKey(), picture.toQImage().cacheKey());
    }

    // Under a see-through painter a picture is one layer: its shapes do not show through each other,
    // whether it is painted for the first time or from pixels kept.
    void vectorPictureSeeThroughIsOneLayer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("overlap.svg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A full red rectangle with a blue one over its right half; at (15,5) only blue may show.
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
                   "<rect width='20' height='10' fill='#f00'/><rect x='10' width='10' height='10' fill='#00f'/></svg>");
        file.close();
        const Image picture = Image::fromFile(path);
        // Painted twice, so both the first render and the pixels kept from it are checked.
        for (int paint = 0; paint < 2; ++paint) {
            QImage shown(20, 10, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            QPainter painter(&shown);
            // If the shapes were painted one by one at half opacity, red would show under the
            // blue; as one layer, the pixel is pure blue at an alpha of about 128.
            painter.setOpacity(0.5);
            picture.draw(painter, QRectF(0, 0, 20, 10));
            painter.end();
            const QColor overlap = shown.pixelColor(15, 5);
            QCOMPARE(overlap.red(), 0);
            // 255 × 0.5 rounds to either 127 or 128, hence the tolerance of 1.
            QVERIFY(qAbs(overlap.alpha() - 128) <= 1);
        }
    }

    void fontFamiliesFollowTheFirstLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("cjk");
        const QString sc = QStringLiteral("Noto Sans CJK SC");
        const QString tc = QStringLiteral("Noto Sans CJK TC");
        const QString latin = QStringLiteral("Open Sans");
        // The Traditional face is used only when the tag names the Hant script; a region alone, as
        // in zh-HK, and Japanese both get the Simplified face.
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh-Hans-CN") << sc << sc;
        QTest::newRow("Traditional Chinese") << QStringLiteral("zh-Hant-TW") << tc << tc;
        QTest::newRow("Traditional Chinese, no region") << QStringLiteral("zh-Hant") << tc << tc;
        QTest::newRow("Chinese, no script") << QStringLiteral("zh-HK") << sc << sc;
        QTest::newRow("Japanese") << QStringLiteral("ja-JP") << sc << sc;
        // Languages that are not Chinese, and no language at all, lead with the Latin face but
        // still include the Simplified CJK face.
        QTest::newRow("English") << QStringLiteral("en-US") << latin << sc;
        QTest::newRow("none") << QString() << latin << sc;
    }
    void fontFamiliesFollowTheFirstLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, first);
        QFETCH(QString, cjk);
        const QStringList families = Font::familiesFor(language);
        QCOMPARE(families.value(0), first);
        // Both scripts are drawn whatever the language, in one CJK face; the colour emoji come last.
        QVERIFY(families.contains(cjk) && families.contains(QStringLiteral("Open Sans")));
        // Exactly one family name containing CJK, so the two Chinese faces are never listed
        // together.
        QCOMPARE(families.filter(QStringLiteral("CJK")).size(), 1);
        QVERIFY2(QFontDatabase::families().contains(cjk), qPrintable(cjk)); // installed: the name is right
        QCOMPARE(families.constLast(), QStringLiteral("Noto Color Emoji"));
    }

    void labelFitsItsTextAndIgnoresTouches()
    {
        Label label;
        label.setFont(Font::systemFont(18));
        label.setText(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
        // oneLine is the size with no width given; limited gives a width of 100 to twenty
        // characters that are far wider than that.
        const Size oneLine = label.sizeThatFits({0, 0});
        const Size limited = label.sizeThatFits({100, 0});
        QCOMPARE(limited.height, oneLine.height); // one line by default, cut
        label.setNumberOfLines(0);
        // With numberOfLines set to 0, the same text at width 100 wraps onto more than two lines.
        QVERIFY(label.sizeThatFits({100, 0}).height > 2 * oneLine.height);
        // A label starts with user interaction off.
        QVERIFY(!label.isUserInteractionEnabled());
    }

    // Emoji (a skin tone, a flag) are drawn in their colours, not as empty boxes in the text colour.
    void emojiDrawInColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("thumbs up, medium skin tone") << QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("flag") << QStringLiteral("\U0001F1E7\U0001F1F7");
    }
    void emojiDrawInColour()
    {
        QFETCH(QString, text);
        View root(Rect{0, 0, 120, 60});
        root.setBackgroundColor(Qt::white);
        // Black text on white: any pixel with saturation above 100 can only come from a colour
        // glyph.
        auto* label = new Label(Rect{10, 10, 100, 40}, &root);
        label->setFont(Font::systemFont(30));
        label->setTextColor(Qt::black);
        label->setText(text);
        const QImage shot = root.grab().toImage();
        int coloured = 0;
        // Counts saturated pixels across the whole 120x60 grab.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                coloured += QColor(shot.pixel(x, y)).hsvSaturation() > 100;
        // More than 100 of the 7200 pixels must be saturated, which a monochrome or missing glyph
        // would not give.
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
        // One glyph each: the modifier and the second regional letter join the first.
        QVERIFY(label->sizeThatFits({0, 0}).width < 60);
    }

    void buttonTouchRules_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("up inside") << QPoint(50, 20) << true << QStringList{"down", "inside"};
        // (150,80) is outside the 100x40 button but inside the root, so the release lands on the
        // root.
        QTest::newRow("up outside") << QPoint(150, 80) << true << QStringList{"down", "outside"};
        QTest::newRow("disabled sends nothing") << QPoint(50, 20) << false << QStringList{};
    }
    void buttonTouchRules()
    {
        QFETCH(QPoint, release);
        QFETCH(bool, enabled);
        QFETCH(QStringList, events);
        View root(Rect{0, 0, 200, 100});
        auto* button = new Button(Rect{0, 0, 100, 40}, &root);
        QStringList seen;
        button->addAction(Button::TouchDown, [&](Button*) { seen << "down"; });
        button->addAction(Button::TouchUpInside, [&](Button*) { seen << "inside"; });
        button->addAction(Button::TouchUpOutside, [&](Button*) { seen << "outside"; });
        button->addAction(Button::TouchCancel, [&](Button*) { seen << "cancel"; });
        button->setEnabled(enabled);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The press at (50,20) is inside the button; it becomes highlighted only when the button
        // is enabled.
        touch::press(&root, QPoint(50, 20));
        QCOMPARE(button->isHighlighted(), enabled);
        // Moving before the release lets the button follow the finger out of its bounds.
        touch::move(&root, release);
        touch::release(&root, release);
        QCOMPARE(seen, events);
        // The highlight clears after every release, inside or outside.
        QVERIFY(!button->isHighlighted());
    }

    void buttonCancelAndDeadTargets()
    {
        View root(Rect{0, 0, 200, 100});
        auto* button = new Button(Rect{0, 0, 100, 40}, &root);
        QStringList seen;
        auto* target = new QObject;
        // This action is tied to target, so it must stop running once target is deleted.
        button->addTarget(target, Button::TouchDown, [&](Button*) { seen << "target"; });
        button->addAction(Button::TouchCancel, [&](Button*) { seen << "cancel"; });
        button->addAction(Button::TouchUpInside, [&](Button*) { seen << "inside"; });
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        touch::press(&root, QPoint(10, 10));
        button->setViewHidden(true); // the touch is taken away
        touch::release(&root, QPoint(10, 10));
        // Hiding the button in the middle of a touch sends TouchCancel and no TouchUpInside.
        QCOMPARE(seen, (QStringList{"target", "cancel"}));
        // target is a plain QObject with no parent, deleted by hand here.
        delete target;
        seen.clear();
        button->setViewHidden(false);
        // A full tap now reports only inside; the deleted target's TouchDown action no longer
        // runs.
        touch::tap(&root, QPoint(10, 10));
        QCOMPARE(seen, QStringList{"inside"});
    }

    void buttonStatesAndLayout()
    {
        QTemporaryDir dir;
        const Image icon = Image::fromFile(writePng(dir, QStringLiteral("icon"), {20, 20}, Qt::green));
        View root(Rect{0, 0, 200, 100});
        root.setBackgroundColor(Qt::black);
        auto* button = new Button(Rect{10, 10, 180, 44}, &root);
        button->setTitle(QStringLiteral("Normal"));
        // The Selected title replaces the Normal one only while the button is selected.
        button->setTitle(QStringLiteral("Chosen"), Button::Selected);
        button->setTitleColor(Qt::yellow);
        button->setImage(icon);
        button->setContentEdgeInsets({10, 10, 10, 10});
        QCOMPARE(button->currentTitle(), QStringLiteral("Normal"));
        button->setSelected(true);
        QCOMPARE(button->currentTitle(), QStringLiteral("Chosen"));
        // A colour set only for the normal state is also used for Selected plus Highlighted, which
        // has none of its own.
        QCOMPARE(button->titleColor(Button::Selected | Button::Highlighted), QColor(Qt::yellow));
        const Size fit = button->sizeThatFits({});
        // Fit height is the taller of the 20-point icon and the title, plus the 10 + 10 insets.
        QCOMPARE(fit.height, std::max(20.0, button->titleLabel()->sizeThatFits({}).height) + 20);
        // Fit width is the 10 inset, the 20 icon, the title's width and the other 10 inset.
        QCOMPARE(fit.width, 20 + button->titleLabel()->sizeThatFits({}).width + 20);
        // Image then title, centred as a group, once the pending layout pass has run.
        button->layoutIfNeeded();
        // The image ends exactly where the title begins, with no gap.
        QCOMPARE(button->imageView()->frame().maxX(), button->titleLabel()->frame().x);
        // The space before the image equals the space after the title inside the 180-wide button,
        // to within 0.01.
        QVERIFY(std::abs(button->imageView()->frame().x - (180 - button->titleLabel()->frame().maxX())) < 0.01);

        // No dimming: the picture stays the same while the finger is down.
        button->setAdjustsImageWhenHighlighted(false);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        touch::press(&root, QPoint(15, 15));
        QVERIFY(button->isHighlighted());
        // While highlighted, the image view still holds the same icon, not a dimmed copy.
        QCOMPARE(button->imageView()->image(), icon);
        touch::release(&root, QPoint(15, 15));
        saveSnapshot(&root, QStringLiteral("kit_button"));
    }

    void imageViewFitsAndAnimates()
    {
        QTemporaryDir dir;
        const Image red = Image::fromFile(writePng(dir, QStringLiteral("red"), {30, 10}, Qt::red));
        const Image blue = Image::fromFile(writePng(dir, QStringLiteral("blue"), {30, 10}, Qt::blue));
        View root(Rect{0, 0, 100, 100});
        auto* view = new ImageView(Rect{0, 0, 60, 60}, &root);
        view->setImage(red);
        // sizeToFit takes the image's own 30x10 size.
        view->sizeToFit();
        QCOMPARE(view->frame().size(), (Size{30, 10}));
        view->setFrame({0, 0, 60, 60});
        // Aspect fit scales the 30x10 picture by min(60/30, 60/10) = 2 to 60x20, centred at rows
        // 20 to 40, so (30,30) is red and (30,5) is in the empty band.
        view->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        root.show();
        const QImage shot = view->grab().toImage();
        QCOMPARE(shot.pixelColor(30, 30), QColor(Qt::red));
        QVERIFY(shot.pixelColor(30, 5) != QColor(Qt::red)); // letterboxed above the picture

        view->setAnimationImages({red, blue});
        // The duration covers both images; waiting for frame 1 and then frame 0 shows the sequence
        // moves on and wraps around.
        view->setAnimationDuration(0.04);
        view->startAnimating();
        QTRY_COMPARE(view->currentFrameIndex(), 1);
        QTRY_COMPARE(view->currentFrameIndex(), 0);
        view->stopAnimating();
        QVERIFY(!view->isAnimating());

        QFile gif(dir.filePath(QStringLiteral("spin.gif")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(twoFrameGif());
        gif.close();
        // Loading the GIF returns true and starts the animation at once, so the frame index must
        // reach 1 without a call to startAnimating.
        QVERIFY(view->setAnimatedImageFile(gif.fileName()));
        QVERIFY(view->isAnimating());
        QTRY_COMPARE(view->currentFrameIndex(), 1);
        // A name with no picture behind it returns false.
        QVERIFY(!view->setAnimatedImageNamed(QStringLiteral("no-such-picture")));
    }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
