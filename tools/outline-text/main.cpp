// Rewrites the <text> elements of SVG pictures as outlines, in place:
//   outline-text FILE.svg...
// A picture whose words are outlines draws the same on every machine, and drawing it opens no
// font: the onboarding pages and the buttons with words on them are shown at launch, where
// opening a CJK face costs milliseconds. Each outline keeps its words as its aria-label.
// The elements read are the ones these pictures use: x, y, font-family (the first name is
// taken), font-size in pixels, font-weight, fill and text-anchor (start or middle).
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>
#include <QTransform>

namespace {

// Outlines are taken at a large size and scaled down, so fractional sizes stay exact.
constexpr int kDrawnSize = 1000;

QString attribute(const QString& attributes, const QString& name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    return re.match(attributes).captured(1);
}

QString number(double value)
{
    QString text = QString::number(value, 'f', 2);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString pathData(const QPainterPath& path)
{
    QStringList out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                out << QStringLiteral("Z");
            out << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            out << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                       .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
        }
    }
    if (!out.isEmpty())
        out << QStringLiteral("Z");
    return out.join(QLatin1Char(' '));
}

QString unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// One <text> element as a <path>, or an empty string when it asks for what is not handled.
QString outlined(const QString& attributes, const QString& escapedWords, QString& problem)
{
    const QString words = unescaped(escapedWords);
    QFont font(attribute(attributes, QStringLiteral("font-family")).section(QLatin1Char(','), 0, 0).trimmed());
    font.setPixelSize(kDrawnSize);
    const QString weight = attribute(attributes, QStringLiteral("font-weight"));
    if (weight == QLatin1String("bold"))
        font.setWeight(QFont::Bold);
    else if (!weight.isEmpty())
        font.setWeight(QFont::Weight(weight.toInt()));
    bool ok = false;
    const double size = attribute(attributes, QStringLiteral("font-size")).toDouble(&ok);
    const QString anchor = attribute(attributes, QStringLiteral("text-anchor"));
    if (!ok || size <= 0 || (!anchor.isEmpty() && anchor != QLatin1String("start") && anchor != QLatin1String("middle"))) {
        problem = QStringLiteral("unhandled size or anchor in <text%1>").arg(attributes);
        return {};
    }
    if (QFontInfo(font).family() != font.family()) {
        problem = QStringLiteral("the font \"%1\" is not installed").arg(font.family());
        return {};
    }
    QPainterPath path;
    double start = 0;
    if (anchor == QLatin1String("middle"))
        start = -QFontMetricsF(font).horizontalAdvance(words) / 2;
    path.addText(QPointF(start, 0), font, words);
    const double scale = size / kDrawnSize;
    QTransform place;
    place.translate(attribute(attributes, QStringLiteral("x")).toDouble(), attribute(attributes, QStringLiteral("y")).toDouble());
    place.scale(scale, scale);
    return QStringLiteral("<path aria-label=\"%1\" fill=\"%2\" d=\"%3\"/>")
        .arg(escapedWords, attribute(attributes, QStringLiteral("fill")), pathData(place.map(path)));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: outline-text FILE.svg..." << Qt::endl;
        return 2;
    }
    int failed = 0;
    const QRegularExpression textElement(QStringLiteral("<text([^>]*)>([^<]*)</text>"));
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            err << file.fileName() << ": cannot read" << Qt::endl;
            ++failed;
            continue;
        }
        QString svg = QString::fromUtf8(file.readAll());
        file.close();
        QString problem;
        QString out;
        qsizetype from = 0;
        for (auto it = textElement.globalMatch(svg); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString path = outlined(m.captured(1), m.captured(2), problem);
            if (path.isEmpty())
                break;
            out += svg.mid(from, m.capturedStart() - from) + path;
            from = m.capturedEnd();
        }
        if (!problem.isEmpty()) {
            err << file.fileName() << ": " << problem << Qt::endl;
            ++failed;
            continue;
        }
        out += svg.mid(from);
        if (out.contains(QLatin1String("<text"))) {
            err << file.fileName() << ": a <text> element with markup inside is not handled" << Qt::endl;
            ++failed;
            continue;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out.toUtf8()) < 0) {
            err << file.fileName() << ": cannot write" << Qt::endl;
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
