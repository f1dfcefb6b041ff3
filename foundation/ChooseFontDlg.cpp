/*
 * Builds and runs a modal list of font names. Run refills the list through OnInitDialog each time,
 * so the public option fields and initialName take effect as they stand at that call. OnOk,
 * reached from the button or a double click, is the one place that writes chosenName; a rejected
 * run leaves it as it was.
 */
#include "foundation/ChooseFontDlg.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <algorithm>

#include "foundation/DialogHost.h"

namespace {

// Converts dialog units to pixels, 1.5 across and 1.625 down, in integers that round down: the 179
// by 237 dialog becomes 268 by 385.
QRect units(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

bool regular_style(const QString& style) {
  static const QStringList regular = {QStringLiteral("Regular"), QStringLiteral("Normal"), QStringLiteral("Book"),
                                      QStringLiteral("Roman")};
  return style.isEmpty() || regular.contains(style, Qt::CaseInsensitive);
}

}  // namespace

const QStringList& StrokeFontNames() {
  static const QStringList names = {
      QStringLiteral("Selkora Simplex"),           QStringLiteral("Selkora Duplex"),
      QStringLiteral("Selkora Duplex Bold"),       QStringLiteral("Selkora Duplex Bold Italic"),
      QStringLiteral("Selkora Script"),            QStringLiteral("Selkora Old English"),
      QStringLiteral("Selkora Greek"),             QStringLiteral("Selkora Times")};
  return names;
}

QStringList SystemFontNames() {
  QStringList names;
  QSet<QString> seen;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    for (const QString& style : QFontDatabase::styles(family)) {
      if (!QFontDatabase::isSmoothlyScalable(family, style)) continue;  // outline fonts only
      const QString name = regular_style(style) ? family : family + QLatin1Char(' ') + style;
      // Several styles can give one name: a family with both "Regular" and "Book" yields the bare
      // family name twice, and only the first is kept.
      if (!seen.contains(name)) {
        seen.insert(name);
        names << name;
      }
    }
  }
  return names;
}

ChooseFontDlg::ChooseFontDlg(const QString& initial, int stroke, int forward)
    : QDialog(nullptr), initialName(initial), strokeFonts(stroke), forwardFacing(forward) {
  setWindowTitle(QStringLiteral("Choose Font"));
  setFixedSize(units(0, 0, 179, 237).size());
  fontList = new QListWidget(this);
  fontList->setGeometry(units(7, 7, 165, 206));
  fontList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(units(7, 216, 165, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(fontList, &QListWidget::itemDoubleClicked, this, [this] { OnOk(); });
}

void ChooseFontDlg::OnInitDialog() {
  QStringList names;
  if (strokeFonts) names << StrokeFontNames();
  if (forwardFacing) names << QStringLiteral("Forward Facing");
  names << SystemFontNames();
  // The list keeps its entries sorted without regard to case.
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  // Clearing first keeps a second Run from adding the names again.
  fontList->clear();
  fontList->addItems(names);
  int index = -1;
  for (int i = 0; i < fontList->count() && index < 0; ++i)
    if (QString::compare(fontList->item(i)->text(), initialName, Qt::CaseInsensitive) == 0) index = i;
  // With no match the second row is chosen; the check below leaves the selection alone when the
  // list has fewer than two entries.
  if (index < 0) index = 1;
  if (index < fontList->count()) fontList->setCurrentRow(index);
}

void ChooseFontDlg::OnOk() {
  QListWidgetItem* item = fontList->currentItem();
  // The list's own spelling is returned, so an initial name that matched in another case comes
  // back as the list writes it.
  chosenName = item != nullptr ? item->text() : initialName;
  accept();
}

int ChooseFontDlg::Run() {
  OnInitDialog();
  return oxudialogs::RunModal(*this);
}
