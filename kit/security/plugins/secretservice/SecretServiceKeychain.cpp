/*
 * Stores keychain passwords in the Secret Service through libsecret's blocking password calls,
 * tagging each item with "service" and "account" attributes under one schema. isAvailable() checks
 * for a reachable service whose default collection is unlocked, and the exported factory builds a
 * backend only when that check passes. Each call waits on the session bus; an error is logged at
 * debug level and reported as none or false.
 */
#include "kit/security/plugins/secretservice/SecretServiceKeychain.h"

#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#undef signals // glib headers use the name
#include <libsecret/secret.h>

namespace kit {

namespace {

const SecretSchema* schema()
{
    // Function-local static, so every call shares one schema. The attribute list ends with a null
    // name, and the trailing zeros fill libsecret's reserved fields.
    static const SecretSchema value = {
        "org.talqo.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Logs the failure (its text carries no secret) and frees it; true when there was one.
bool failed(GError* error, const char* what)
{
    // A null error means success; the caller still checks the call's own result.
    if (!error)
        return false;
    qCDebug(lcKit) << "secret service" << what << "failed:" << error->message;
    g_error_free(error);
    return true;
}

} // namespace

bool SecretServiceKeychain::isAvailable()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    // Cleared whether or not the lookup failed, because a missing default alias yields a null
    // collection without making the check fail loudly.
    g_clear_error(&error);
    // A locked collection counts as unavailable, so no later call needs to unlock it.
    const bool usable = collection && !secret_collection_get_locked(collection);
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
    return usable;
}

std::optional<QString> SecretServiceKeychain::password(const QString& service, const QString& account)
{
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.toUtf8().constData(),
                                               "account", account.toUtf8().constData(), nullptr);
    // A null value with no error means no item matched; an empty stored text still comes back as a
    // non-null value.
    if (failed(error, "lookup") || !value)
        return std::nullopt;
    QString result = QString::fromUtf8(value);
    secret_password_free(value);
    return result;
}

bool SecretServiceKeychain::setPassword(const QString& service, const QString& account, const QString& password)
{
    GError* error = nullptr;
    // The label is only for display in keyring tools, e.g. service "mail" and account "alice" give
    // "mail/alice"; matching uses the attributes alone.
    const QByteArray label = (service + QLatin1Char('/') + account).toUtf8();
    const bool stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   password.toUtf8().constData(), nullptr, &error, "service",
                                                   service.toUtf8().constData(), "account",
                                                   account.toUtf8().constData(), nullptr);
    return !failed(error, "store") && stored;
}

bool SecretServiceKeychain::deletePassword(const QString& service, const QString& account)
{
    GError* error = nullptr;
    // The result is true only when at least one item was removed, so deleting an absent entry
    // returns false.
    const bool removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.toUtf8().constData(),
                                                    "account", account.toUtf8().constData(), nullptr);
    return !failed(error, "clear") && removed;
}

} // namespace kit

// The keychain's choice: a backend when a keyring answers, else null.
extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_secretservice()
{
    // Returning null lets the caller fall back to another backend.
    if (!kit::SecretServiceKeychain::isAvailable())
        return nullptr;
    // The cast to the base pointer makes the void* convert back to the KeychainBackend the caller
    // expects; the caller owns the object.
    return static_cast<kit::KeychainBackend*>(new kit::SecretServiceKeychain);
}
