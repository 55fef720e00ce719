/*
 * Checks that QVCreateChangeColorImage::changeColorImageSize paints its colours along a direction
 * chosen by an integer type. Types other than 1, 2 and 4 must paint the same image as type 0. An
 * empty colour list or a size that is not positive must give a plain or null image. Each check
 * turns the result into a QImage and compares chosen pixels within a tolerance.
 */
#include "app/QVCreateChangeColorImage.h"

#include <QTest>

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

QColor pixel(const kit::Image& image, int x, int y)
{
    return image.toQImage().pixelColor(x, y);
}

// Within a few steps per channel: the edge pixel sits half a pixel into the gradient.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

} // namespace

class TestGradient : public QObject {
    Q_OBJECT
private slots:
    void directionByType_data();
    void directionByType();
    void unknownTypesDrawTheDiagonal();
    void degenerateInput_data();
    void degenerateInput();
};

void TestGradient::directionByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("first");  // where the first colour shows
    QTest::addColumn<QPoint>("second"); // where the second does
    // Each row names a pixel where red must show and one where blue must. For type 2 on the 100 by
    // 60 image, x 0 and x 99 at mid-height y 30 are the two ends of a left-to-right run.
    QTest::newRow("1 top to bottom") << 1 << QPoint(50, 0) << QPoint(50, 59);
    QTest::newRow("2 left to right") << 2 << QPoint(0, 30) << QPoint(99, 30);
    QTest::newRow("4 bottom-left to top-right") << 4 << QPoint(0, 59) << QPoint(99, 0);
    QTest::newRow("0 top-left to bottom-right") << 0 << QPoint(0, 0) << QPoint(99, 59);
}

void TestGradient::directionByType()
{
    QFETCH(int, type);
    QFETCH(QPoint, first);
    QFETCH(QPoint, second);
    const kit::Image image = QVCreateChangeColorImage::changeColorImageSize({100, 60}, {kRed, kBlue}, type);
    QCOMPARE(image.size(), (kit::Size{100, 60}));
    QVERIFY(!image.toQImage().hasAlphaChannel());
    QVERIFY2(near(pixel(image, first.x(), first.y()), kRed), qPrintable(pixel(image, first.x(), first.y()).name()));
    QVERIFY2(near(pixel(image, second.x(), second.y()), kBlue), qPrintable(pixel(image, second.x(), second.y()).name()));
}

void TestGradient::unknownTypesDrawTheDiagonal()
{
    const std::vector<QColor> colors{kRed, QColor(0, 255, 0), kBlue};
    const kit::Image diagonal = QVCreateChangeColorImage::changeColorImageSize({80, 40}, colors, 0);
    // Types 3, -1 and 7 must match type 0's image pixel for pixel, so any type outside the handled
    // ones falls back to the diagonal.
    for (int type : {3, -1, 7})
        QCOMPARE(QVCreateChangeColorImage::changeColorImageSize({80, 40}, colors, type).toQImage(), diagonal.toQImage());
    // Three colours spread evenly: the middle one in the middle.
    QVERIFY(near(pixel(diagonal, 40, 20), QColor(0, 255, 0)));
}

void TestGradient::degenerateInput_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("colors");
    QTest::addColumn<bool>("null");
    QTest::newRow("no colours") << 10.0 << 10.0 << 0 << false;
    QTest::newRow("one colour") << 10.0 << 10.0 << 1 << false;
    // Rows with a zero or negative dimension expect a null image; an empty or one-colour list
    // still gives an image.
    QTest::newRow("zero width") << 0.0 << 10.0 << 2 << true;
    QTest::newRow("zero size") << 0.0 << 0.0 << 2 << true;
    QTest::newRow("negative height") << 10.0 << -5.0 << 2 << true;
}

void TestGradient::degenerateInput()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, colors);
    QFETCH(bool, null);
    const std::vector<QColor> all{kRed, kBlue};
    // Only the first colors entries of {red, blue} are passed, so 0 gives an empty list and 1
    // gives red alone.
    const kit::Image image = QVCreateChangeColorImage::changeColorImageSize(
        {width, height}, std::vector<QColor>(all.begin(), all.begin() + colors), 2);
    QCOMPARE(image.isNull(), null);
    // A null image has no pixel to read, so those rows stop here.
    if (null)
        return;
    // No gradient can be made without colours: the opaque context stays black. One colour fills.
    QCOMPARE(pixel(image, 5, 5), colors == 0 ? QColor(Qt::black) : kRed);
}

QTEST_GUILESS_MAIN(TestGradient)
#include "tst_gradient.moc"
