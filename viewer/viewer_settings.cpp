/*
 * Finds and opens the viewer's INI settings file and reads the picture cache bound from it. The
 * folder is created when the file name is asked for. If that fails, the name is empty and no
 * settings object is returned, so the reader falls back to its default.
 */
#include "viewer_settings.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

QString ViewerSettingsDirectory() {
#ifdef Q_OS_MACOS
  const QString base = QDir::homePath() + "/Library/Application Support";
#else
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
#endif
  return QDir(base).filePath("Tarvelix/VAZIzidiru");
}

QString ViewerSettingsFileName() {
  const QString dir = ViewerSettingsDirectory();
  if (!QDir().mkpath(dir)) return {};
  return QDir(dir).filePath("VAZIzidiru.ini");
}

std::unique_ptr<QSettings> OpenViewerSettings() {
  const QString file = ViewerSettingsFileName();
  if (file.isEmpty()) return nullptr;
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

qint64 PictureCacheByteBoundSetting() {
  int mb = kDefaultPictureCacheMb;
  if (const auto settings = OpenViewerSettings()) {
    bool ok = false;
    // The value is read as decimal text; text that is not a number keeps the default of 512.
    const int value = settings->value(QStringLiteral("System/picture_cache_mb")).toString().toInt(&ok, 10);
    // Numbers are clamped to between 16 and 1048576 MB, so zero or a negative value gives 16.
    if (ok) mb = std::clamp(value, kMinimumPictureCacheMb, 1 << 20);
  }
  // MB to bytes: 512 becomes 536870912.
  return qint64(mb) << 20;
}
