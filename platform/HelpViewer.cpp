/*
 * Turns a help address into a page path and shows that page in a single reused window. help_page
 * only works on the address and paths; help_display_topic also checks that the page is a file,
 * then loads it. HelpBrowser repeats the folder test when a source is set, so its folder has to be
 * assigned before a page is loaded. The window deletes itself on closing, which empties the shared
 * pointer, and the next topic builds a new one.
 */
#include "platform/HelpViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The absolute, link-free form of a path that may not exist (yet); empty on failure.
std::string real_path(const std::string& path) {
  // Links and ".." are resolved in the part that exists, and the remainder is only tidied as text,
  // so a missing page still gets a comparable path.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
  return ec ? std::string() : p.lexically_normal().string();
}

// Compares text only, so both paths must come from real_path. With folder "/h/guide",
// "/h/guide/a.html" passes, but "/h/guide2/a.html" fails because index 8 holds no slash. The
// folder itself and an empty folder also fail.
bool inside(const std::string& folder, const std::string& path) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

class HelpBrowser : public QTextBrowser {
 public:
  std::string folder;

 protected:
  // Links lead only to pages inside the help folder.
  void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override {
    // A relative link is resolved against the current page, so a bare "#anchor" stays on it; the
    // fragment plays no part in the path test.
    const QUrl target = url.isRelative() ? source().resolved(url) : url;
    if (!target.isLocalFile() || !inside(folder, real_path(target.toLocalFile().toStdString()))) return;
    QTextBrowser::doSetSource(target, type);
  }
};

// The help window: Back, Home and Close above the page; its title is the page's (also after
// Back and Home), and Esc closes it.
class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName("back");
    back->setEnabled(false);
    auto* home = new QPushButton(QStringLiteral("Home"), this);
    home->setObjectName("home");
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName("close");
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch(1);
    bar->addWidget(close);
    layout->addLayout(bar);
    // Made without a parent: adding it to the layout hands it to the window, which then deletes
    // it.
    browser = new HelpBrowser;
    browser->setOpenExternalLinks(false);
    layout->addWidget(browser, 1);
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(home, &QPushButton::clicked, browser, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    // The signal comes once the page is loaded, so documentTitle() is already the new page's; an
    // untitled page shows its file name.
    connect(browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
      const QString title = browser->documentTitle();
      setWindowTitle(title.isEmpty() ? QFileInfo(url.toLocalFile()).fileName() : title);
    });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
  }
  HelpBrowser* browser;
};

QPointer<HelpWindow>& window_slot() {
  static QPointer<HelpWindow> w;
  return w;
}

}  // namespace

HelpPage help_page(const std::string& address) {
  HelpPage page;
  const std::size_t sep = address.find("::");
  if (sep == std::string::npos) return page;
  std::string file = address.substr(0, sep);
  std::string topic = address.substr(sep + 2);
  while (!topic.empty() && topic.front() == '/') topic.erase(0, 1);
  if (const std::size_t hash = topic.find('#'); hash != std::string::npos) {
    page.fragment = topic.substr(hash + 1);
    topic.erase(hash);
  }
  const std::size_t slash = file.rfind('/');
  const std::size_t dot = file.rfind('.');
  // Only a dot after the last slash starts an extension: "/h/v1.2/guide" stays whole, while
  // "/h/guide.chm::/a/b.html#top" gives folder "/h/guide", path "/h/guide/a/b.html" and fragment
  // "top".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.erase(dot);
  if (file.empty() || topic.empty()) return page;
  page.folder = real_path(file);
  page.path = real_path(file + "/" + topic);
  // The topic "../x.html" has become "/h/x.html" by now and is refused. A true result does not
  // mean that the page exists.
  page.ok = inside(page.folder, page.path);
  return page;
}

bool help_display_topic(const std::string& address) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QPointer<HelpWindow>& w = window_slot();
  if (w.isNull()) {
    w = new HelpWindow;
    // A dialog-type window, so that the window system keeps it above the main window it is made
    // transient for; it keeps the buttons of a normal window.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(800, 600);
    // The static QPointer owns nothing, so a window still open at quit needs its own deletion
    // request.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, w.data(), &QObject::deleteLater);
  }
  HelpBrowser* browser = w->browser;
  const HelpPage page = help_page(address);
  const bool shown = page.ok && QFileInfo(QString::fromStdString(page.path)).isFile();
  if (shown) {
    browser->folder = page.folder;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.path));
    if (!page.fragment.empty()) url.setFragment(QString::fromStdString(page.fragment));
    browser->setSource(url);
  } else {
    browser->folder.clear();
    browser->setPlainText(QString::fromStdString("The help topic cannot be shown: " + address));
    // Plain text emits no sourceChanged, so the title must be set here.
    w->setWindowTitle(QString::fromStdString(address));
  }
  w->show();
  w->raise();
  w->activateWindow();
  return shown;
}

QTextBrowser* help_window() { return window_slot().isNull() ? nullptr : window_slot()->browser; }

}  // namespace platform
