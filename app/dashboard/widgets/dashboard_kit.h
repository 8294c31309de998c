// The small pieces the dashboard's cards and lists are built from: texts,
// tags, icon tiles, dividers, progress bars and the weighted split bar.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QPushButton;

namespace qv::dashboard::kit {

QLabel* text(const QString& t, int px, int weight, QRgb colour, QWidget* parent = nullptr);
// One line, cut with an ellipsis at the width it gets.
QLabel* oneLine(const QString& t, int px, int weight, QRgb colour, QWidget* parent = nullptr);
QLabel* tag(const QString& t, QRgb ink, QRgb ground, QWidget* parent = nullptr, int px = 11);
// A square tile with a symbol (emoji or short text) on a tint.
QLabel* iconTile(const QString& symbol, QRgb tint, int size, QWidget* parent = nullptr, int radius = 8);
QWidget* divider(QWidget* parent = nullptr);
// A bar of height h whose filled part covers share (0..1) of its width.
QWidget* progressBar(double share, QRgb fill, QRgb track, double height, QWidget* parent = nullptr);
// A bar of parts in proportion to their weights.
QWidget* splitBar(const QList<std::pair<int, QRgb>>& parts, double height, QWidget* parent = nullptr);
// A colour at an opacity.
QColor alpha(QRgb c, double a);
// A flat clickable frame around content (cards' tiles, rows and links).
QWidget* tappable(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);

}  // namespace qv::dashboard::kit
