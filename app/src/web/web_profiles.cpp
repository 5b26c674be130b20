/*
 * Keeps one WebKit context per profile folder and sends its downloads through a save dialog.
 * web_profile_context makes a context on demand; make_context prepares the folder, data manager
 * and cookie store before it hooks up downloads. Each started download then asks for its
 * destination: the dialog opens without blocking, and on_save_response later sets the place or
 * cancels.
 */
#include "web/web_profiles.h"

#include "gobject/gobject_ptr.h"

#include <map>
#include <string>

namespace {

// Drops the download reference taken when the signal was connected and the dialog itself, so it
// must run just once per dialog.
void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto* download = static_cast<WebKitDownload*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        GChars uri(g_file_get_uri(file.get()));
        // The dialog has already asked before replacing an existing file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
    } else {
        webkit_download_cancel(download);
    }
    g_object_unref(download);
    g_object_unref(dialog);
}

// Asks for the place with the save dialog, opened in the download folder; cancelled with it.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    // For a view outside a window this is not a GtkWindow, hence the check before it becomes the
    // dialog's parent.
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Speichern unter",
        GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    // Without a download folder of its own the user's home stands for it, as with the XDG user
    // directories; never the program's working directory, where GTK would start.
    char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder ? folder : g_get_home_dir());
    if (suggested && *suggested)
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested);
    // The extra reference keeps the download alive until the user answers.
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), g_object_ref(download));
    // Returns at once, so TRUE goes back to WebKit before a destination is set.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

WebKitWebContext* make_context(std::filesystem::path const& folder)
{
    // With an error_code a failure ends in a null context instead of an exception.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return nullptr;
    // Owner only, as the folder holds the cookies; this also resets a folder that already existed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        return nullptr;
    std::string const data = folder.string();
    std::string const cache = (folder / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
            data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    // Without a persistent store WebKit keeps cookies in memory only.
    std::string const cookies = (folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
    return context;
}

} // namespace

WebKitWebContext* web_profile_context(std::filesystem::path const& folder)
{
    // Kept until exit: WebKit's network process shares them with every view of the profile.
    static std::map<std::string, WebKitWebContext*> contexts;
    // A new key starts as null and stays null if make_context fails, so the next call tries again.
    auto& context = contexts[folder.string()];
    if (!context)
        context = make_context(folder);
    return context;
}
