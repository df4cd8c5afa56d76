// Location of the settings file VAZIzidiru.ini.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The folder: the platform's application-support folder + "Tarvelix/VAZIzidiru"
// ($XDG_CONFIG_HOME or ~/.config on Linux, ~/Library/Application Support on macOS).
QString ViewerSettingsDirectory();
// The folder is created with its parents; empty when that failed.
QString ViewerSettingsFileName();
// The settings file in INI format; nullptr when its folder cannot be made.
// QSettings writes through a temporary file, so a crash never leaves half a file.
std::unique_ptr<QSettings> OpenViewerSettings();

// [System] picture_cache_mb: the memory the pictures of the open transaction
// may take, in MB (default 512, at least 16); read before each open.
inline constexpr int kDefaultPictureCacheMb = 512;
inline constexpr int kMinimumPictureCacheMb = 16;
qint64 PictureCacheByteBoundSetting();
