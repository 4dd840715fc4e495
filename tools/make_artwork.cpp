// Draws Tessaline's icon and pointers and writes them in the formats the program ships:
// PNG icons, a multi-size Windows icon, the hand cursor (.cur) and the drag pointer (.ico).
// Run: make_artwork OUTPUT_FOLDER   (the checked-in files in assets/ come from this)
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

// The icon: a teal tile with a white page whose text lines pass through a sieve; orange
// fragments (the dropped characters) fall out below it.
QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(0x1f, 0x8a, 0x8a));
    tile.setColorAt(1, QColor(0x0e, 0x4d, 0x5c));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The page.
    p.setBrush(QColor(0xfb, 0xfb, 0xf7));
    p.drawRoundedRect(QRectF(52, 34, 152, 124), 14, 14);
    p.setBrush(QColor(0x2b, 0x3a, 0x42));
    const double lines[][2] = {{70, 92}, {70, 116}, {70, 74}};
    for (int k = 0; k < 3; ++k)
        p.drawRoundedRect(QRectF(lines[k][0], 56 + k * 30, lines[k][1], 14), 7, 7);
    // Kept characters stay in line; the odd one out glows orange.
    p.setBrush(QColor(0xf2, 0x8c, 0x28));
    p.drawEllipse(QRectF(168, 54, 18, 18));
    p.drawEllipse(QRectF(150, 114, 18, 18));

    // The sieve: a bar with holes under the page.
    p.setBrush(QColor(0xe6, 0xec, 0xee));
    p.drawRoundedRect(QRectF(36, 166, 184, 20), 10, 10);
    p.setBrush(QColor(0x0e, 0x4d, 0x5c));
    for (int hole = 0; hole < 6; ++hole)
        p.drawEllipse(QRectF(52 + hole * 28, 171, 12, 10));

    // Dropped fragments falling away.
    p.setBrush(QColor(0xf2, 0x8c, 0x28));
    p.drawRoundedRect(QRectF(84, 198, 16, 16), 4, 4);
    p.drawRoundedRect(QRectF(150, 206, 13, 13), 4, 4);
    p.drawRoundedRect(QRectF(118, 222, 11, 11), 3, 3);
    return image;
}

// A pointing hand, index finger up, black outline on white; the hot spot is the fingertip.
QImage DrawHand(QPoint* hotSpot) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9.5, 1.5, 5, 17), 2.5, 2.5);     // index finger
    hand.addRoundedRect(QRectF(14.5, 10.5, 4.5, 9), 2.2, 2.2);  // middle
    hand.addRoundedRect(QRectF(19, 11.5, 4.5, 9), 2.2, 2.2);    // ring
    hand.addRoundedRect(QRectF(23.5, 13, 4, 8), 2, 2);          // little
    hand.addRoundedRect(QRectF(4, 13.5, 7, 5), 2.5, 2.5);       // thumb
    hand.addRoundedRect(QRectF(8, 15.5, 19.5, 14), 5, 5);       // palm
    hand = hand.simplified();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    *hotSpot = QPoint(12, 1);
    return image;
}

// The pointer shown while a list item is dragged: an arrow carrying a list row.
QImage DrawDragPointer() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The row being carried, centred where the pointer is.
    p.setPen(QPen(QColor(0x0e, 0x4d, 0x5c), 1.2));
    p.setBrush(QColor(0xd8, 0xee, 0xee));
    p.drawRoundedRect(QRectF(3.5, 11.5, 25, 9), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0e, 0x4d, 0x5c));
    p.drawRect(QRectF(6.5, 15, 15, 2));
    // Up and down arrows: the row moves within the list.
    QPainterPath arrows;
    arrows.moveTo(16, 1.5);
    arrows.lineTo(21, 8);
    arrows.lineTo(11, 8);
    arrows.closeSubpath();
    arrows.moveTo(16, 30.5);
    arrows.lineTo(21, 24);
    arrows.lineTo(11, 24);
    arrows.closeSubpath();
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPath(arrows);
    return image;
}

void Put16(QByteArray& out, int value) {
    const quint16 v = qToLittleEndian(static_cast<quint16>(value));
    out.append(reinterpret_cast<const char*>(&v), 2);
}
void Put32(QByteArray& out, quint32 value) {
    const quint32 v = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// One image as a Windows icon resource: a bottom-up DIB of 24 or 32 bits and its AND mask.
QByteArray Dib(const QImage& source, int bits) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int rowBytes = ((w * bits / 8) + 3) & ~3;
    const int maskRowBytes = ((w + 31) / 32) * 4;
    QByteArray out;
    Put32(out, 40);
    Put32(out, w);
    Put32(out, h * 2);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, (rowBytes + maskRowBytes) * h);
    for (int k = 0; k < 4; ++k)
        Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb px = image.pixel(x, y);
            const int alpha = qAlpha(px);
            // 24-bit images have no alpha: blend the edge over white, the mask cuts the rest.
            auto channel = [&](int value) {
                return bits == 32 ? value : (value * alpha + 255 * (255 - alpha)) / 255;
            };
            row.append(static_cast<char>(channel(qBlue(px))));
            row.append(static_cast<char>(channel(qGreen(px))));
            row.append(static_cast<char>(channel(qRed(px))));
            if (bits == 32) row.append(static_cast<char>(alpha));
        }
        row.append(QByteArray(rowBytes - row.size(), '\0'));
        out.append(row);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray mask(maskRowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

struct Entry {
    QImage image;
    int bits;
    QPoint hotSpot;
};

// type 1 = icon, 2 = cursor (whose entries carry the hot spot).
bool WriteIconFile(const QString& path, int type, const std::vector<Entry>& entries) {
    QByteArray header;
    Put16(header, 0);
    Put16(header, type);
    Put16(header, static_cast<int>(entries.size()));
    QByteArray images;
    const int dataStart = 6 + 16 * static_cast<int>(entries.size());
    for (const Entry& e : entries) {
        const QByteArray dib = Dib(e.image, e.bits);
        header.append(static_cast<char>(e.image.width() >= 256 ? 0 : e.image.width()));
        header.append(static_cast<char>(e.image.height() >= 256 ? 0 : e.image.height()));
        header.append('\0');
        header.append('\0');
        Put16(header, type == 2 ? e.hotSpot.x() : 1);
        Put16(header, type == 2 ? e.hotSpot.y() : e.bits);
        Put32(header, static_cast<quint32>(dib.size()));
        Put32(header, static_cast<quint32>(dataStart + images.size()));
        images.append(dib);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(header + images) == header.size() + images.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("icons"));
    std::vector<Entry> icons;
    for (int size : {32, 48, 128, 256}) {
        const QImage icon = DrawIcon(size);
        if (!icon.save(out.filePath(QStringLiteral("icons/tessaline-%1.png").arg(size)))) return 1;
        icons.push_back({icon, size == 32 ? 24 : 32, {}});
    }
    QPoint hot;
    const QImage hand = DrawHand(&hot);
    const bool ok =
        WriteIconFile(out.filePath(QStringLiteral("tessaline.ico")), 1, icons) &&
        WriteIconFile(out.filePath(QStringLiteral("HAND-M.CUR")), 2, {{hand, 32, hot}}) &&
        WriteIconFile(out.filePath(QStringLiteral("drag.ico")), 1, {{DrawDragPointer(), 32, {}}});
    return ok ? 0 : 1;
}
