/*
 * Grabs HTML pages shown in a real QTextBrowser widget and renders an SVG through QPainter, saving
 * each result as a PNG. renderPreviews chains the steps with &&, so the first false result skips
 * the rest. The widgets need a running QApplication, and cjkFont relies on findCjkFamily having
 * run first.
 */
#include "pages.h"

#include "paint_kit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>

namespace artwork {

namespace {

bool renderOne(const QString& page, QSize size, const QString& outDir, const QString& name,
               bool fullHeight) {
  QTextStream err(stderr);
  // Checked up front because a browser with a missing source would still be grabbed and saved as
  // an empty picture.
  if (!QFile::exists(page)) {
    err << "kestrani-artwork: no page " << page << "\n";
    return false;
  }
  QTextBrowser browser;
  browser.setFont(cjkFont(12));
  browser.setOpenExternalLinks(false);
  browser.setSource(QUrl::fromLocalFile(page));
  browser.resize(size);
  browser.show();
  if (fullHeight) {
    browser.document()->setTextWidth(browser.viewport()->width());
    // The document wraps at the viewport width, then its height plus both frame edges sizes the
    // widget. The cast drops a fraction that the 2 spare pixels cover: 1203.6 with a frame of 1
    // gives 1207.
    const int height =
        static_cast<int>(browser.document()->size().height()) + browser.frameWidth() * 2 + 2;
    browser.resize(size.width(), height);
  }
  const QString path = QDir(outDir).filePath(name);
  if (!browser.grab().save(path, "PNG")) {
    err << "kestrani-artwork: cannot write " << path << "\n";
    return false;
  }
  QTextStream(stdout) << name << " " << browser.width() << "x" << browser.height() << "\n";
  return true;
}

} // namespace

namespace {

bool renderSvg(const QString& svg, const QString& outDir) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    QTextStream(stderr) << "kestrani-artwork: cannot read " << svg << "\n";
    return false;
  }
  QImage image = blankImage(256, 256);
  QPainter painter(&image);
  prepare(painter);
  renderer.render(&painter);
  // Painting ends before the image is read for saving. savePng exits the process on a write error,
  // so false from here means an unreadable SVG.
  painter.end();
  savePng(image, outDir, QStringLiteral("kestrani_svg.png"));
  return true;
}

} // namespace

bool renderPreviews(const QString& resourcesDir, const QString& outDir) {
  const QDir dir(QDir(resourcesDir).filePath(QStringLiteral("pages")));
  return renderOne(dir.filePath(QStringLiteral("news.html")), QSize(384, 240), outDir,
                   QStringLiteral("news.png"), false) &&
         renderOne(dir.filePath(QStringLiteral("help.html")), QSize(700, 440), outDir,
                   QStringLiteral("help.png"), false) &&
         renderOne(dir.filePath(QStringLiteral("help.html")), QSize(700, 440), outDir,
                   QStringLiteral("help_full.png"), true) &&
         renderSvg(QDir(resourcesDir).filePath(QStringLiteral("kestrani.svg")), outDir);
}

} // namespace artwork
