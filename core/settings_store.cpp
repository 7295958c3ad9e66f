/*
 * Reads and writes settings by section and entry through QSettings, at a place given by two
 * process-wide names that a mutex guards. Each access copies the names and opens its own QSettings
 * on them, so a store object carries no state. SetRegistryKey belongs before the first access,
 * since values written earlier stay under the old names.
 */
#include "core/settings_store.h"

#include <QSettings>
#include <QString>
#include <mutex>

namespace {
std::mutex g_placeLock;
QString g_company = QStringLiteral("Corvale");
QString g_application = QStringLiteral("brisklet");

struct Place {
    QString company, application;
};
// Both names are copied under one lock, so a concurrent SetRegistryKey cannot leave a caller with
// one new and one old name.
Place CurrentPlace() {
    const std::lock_guard<std::mutex> lock(g_placeLock);
    return {g_company, g_application};
}

QString Key(const char* section, const char* entry) {
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(entry);
}
}  // namespace

void CSettingsStore::SetRegistryKey(const char* company, const char* application) {
    const std::lock_guard<std::mutex> lock(g_placeLock);
    g_company = QString::fromUtf8(company);
    // A null or empty application keeps the name already set.
    if (application && *application) g_application = QString::fromUtf8(application);
}

u32 CSettingsStore::GetProfileInt(const char* section, const char* entry, u32 def) const {
    const Place place = CurrentPlace();
    const QSettings settings(place.company, place.application);
    const QVariant value = settings.value(Key(section, entry));
    if (!value.isValid()) return def;
    bool ok = false;
    // Parsing in 64 bits lets 4294967296 convert and then fail the range test, so it gives def
    // instead of wrapping to 0.
    const qulonglong number = value.toString().trimmed().toULongLong(&ok, 10);
    if (!ok || number > 0xFFFFFFFFull) return def;
    return static_cast<u32>(number);
}

bool CSettingsStore::WriteProfileInt(const char* section, const char* entry, u32 value) const {
    const Place place = CurrentPlace();
    QSettings settings(place.company, place.application);
    settings.setValue(Key(section, entry), static_cast<uint>(value));
    // setValue alone may leave the value in memory; sync pushes it out, so that status can show a
    // failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::string CSettingsStore::GetProfileString(const char* section, const char* entry, const std::string& def) const {
    const Place place = CurrentPlace();
    const QSettings settings(place.company, place.application);
    const QVariant value = settings.value(Key(section, entry));
    if (!value.isValid()) return def;
    // A list (an entry written "a, b" by hand) reads as its parts joined again.
    const QString text =
        value.userType() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", ")) : value.toString();
    return text.toStdString();
}

bool CSettingsStore::WriteProfileString(const char* section, const char* entry, const std::string& value) const {
    const Place place = CurrentPlace();
    QSettings settings(place.company, place.application);
    settings.setValue(Key(section, entry), QString::fromStdString(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
