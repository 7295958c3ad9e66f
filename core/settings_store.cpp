#include "core/settings_store.h"

#include <QSettings>
#include <QString>

namespace {
constexpr const char* kCompany = "Corvale";
constexpr const char* kApplication = "brisklet";

QString Key(const char* section, const char* entry) {
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(entry);
}
}  // namespace

u32 CSettingsStore::GetProfileInt(const char* section, const char* entry, u32 def) const {
    const QSettings settings(kCompany, kApplication);
    const QVariant value = settings.value(Key(section, entry));
    if (!value.isValid()) return def;
    bool ok = false;
    const qulonglong number = value.toString().trimmed().toULongLong(&ok, 10);
    if (!ok || number > 0xFFFFFFFFull) return def;
    return static_cast<u32>(number);
}

bool CSettingsStore::WriteProfileInt(const char* section, const char* entry, u32 value) const {
    QSettings settings(kCompany, kApplication);
    settings.setValue(Key(section, entry), static_cast<uint>(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
