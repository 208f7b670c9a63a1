#include "ui/GuideFile.h"

#include <QDir>
#include <QFileInfo>

QString FindGuide(const QString& program_dir, const QString& installed) {
  const QDir dir(program_dir);
  // bin/ of an install tree; app/ of the build tree, whose top holds the
  // guide's page and a copy of its pictures.
  for (const char* relative : {"../share/doc/pidlab/guide.html", "../guide.html"}) {
    const QFileInfo candidate(dir.filePath(QString::fromLatin1(relative)));
    if (candidate.isFile()) return candidate.canonicalFilePath();
  }
  return installed;
}
