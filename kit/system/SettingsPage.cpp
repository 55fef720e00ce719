/*
 * Counts requests to open the settings page in an atomic, so open() may be called from any thread;
 * nothing is shown.
 */
#include "kit/system/SettingsPage.h"

#include "kit/core/Log.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<int> opened{0};
}

void SettingsPage::open()
{
    ++opened;
    qCDebug(lcKit) << "settings page requested; this desktop has none";
}

int SettingsPage::openCount()
{
    return opened.load();
}

} // namespace kit
