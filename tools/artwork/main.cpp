// kestrani-artwork: draws the pictures of the desktop program with QPainter and writes them as
// PNG files. Run with QT_QPA_PLATFORM=offscreen.
//
//   kestrani-artwork OUTDIR                           every picture into OUTDIR
//   kestrani-artwork --preview RESOURCESDIR OUTDIR    screenshots of news.html, help.html and
//                                                     kestrani.svg, to look at them

#include "pages.h"
#include "paint_kit.h"
#include "pictures.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace {

int usage() {
  QTextStream(stderr) << "usage: kestrani-artwork OUTDIR\n"
                         "       kestrani-artwork --preview RESOURCESDIR OUTDIR\n";
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  const bool pages = argc >= 2 && std::strcmp(argv[1], "--preview") == 0;
  if ((pages && argc != 4) || (!pages && argc != 2)) {
    return usage();
  }
  // The previews need widgets; the pictures only need a GUI application.
  std::unique_ptr<QGuiApplication> app;
  if (pages) {
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QGuiApplication>(argc, argv);
  }

  QTextStream err(stderr);
  const QString family = artwork::findCjkFamily();
  if (family.isEmpty()) {
    err << "kestrani-artwork: the font \"Noto Sans CJK SC\" (or \"Noto Sans SC\") is not "
           "installed; install fonts-noto-cjk\n";
    return 1;
  }

  const QStringList args = app->arguments();
  const QString outDir = args.last();
  if (!QDir().mkpath(outDir)) {
    err << "kestrani-artwork: cannot create " << outDir << "\n";
    return 1;
  }
  if (pages) {
    return artwork::renderPreviews(args.at(2), outDir) ? 0 : 1;
  }
  artwork::writeAllPictures(outDir);
  return 0;
}
