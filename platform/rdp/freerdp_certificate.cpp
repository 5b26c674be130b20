/*
 * Asks the user whether to accept a server certificate while a worker thread waits for the answer.
 * The worker posts the question to the UI thread and waits on a future; the dialog's response, a
 * withdrawal or a session already stopped when the question comes up resolves the promise behind
 * it. The dialog is shown without blocking the UI thread, so the session keeps both dialog and
 * promise until one of these ends the question.
 */
#include "rdp/freerdp_certificate.h"

#include <chrono>
#include <fmt/format.h>

namespace {

std::string certificate_text(FreeRdpCertificate const& certificate)
{
    std::string text;
    if (certificate.before)
        text += fmt::format("Bisher:\nAusgestellt für: {}\nAussteller: {}\nSHA-256: {}\n\nJetzt:\n",
            (*certificate.before)[0], (*certificate.before)[1], (*certificate.before)[2]);
    text += fmt::format("Ausgestellt für: {}\nAussteller: {}\nSHA-256: {}", certificate.subject,
        certificate.issuer, certificate.fingerprint);
    return text;
}

// UI thread: shows the question over the window; the answer resolves the worker's wait.
void ask_on_ui(std::shared_ptr<FreeRdpSession> session, FreeRdpCertificate certificate,
    std::shared_ptr<std::promise<bool>> answer)
{
    if (session->stop) {
        answer->set_value(false);
        return;
    }
    auto primary = certificate.before
        ? fmt::format("Das Zertifikat von {}:{} hat sich geändert.", certificate.host, certificate.port)
        : fmt::format("Das Zertifikat von {}:{} ist unbekannt.", certificate.host, certificate.port);
    GtkWidget* dialog = gtk_message_dialog_new(session->window, GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", primary.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Remotedesktop: Serverzertifikat prüfen");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s", certificate_text(certificate).c_str());
    gtk_dialog_add_buttons(
        GTK_DIALOG(dialog), "Abbrechen", GTK_RESPONSE_CANCEL, "Verbinden", GTK_RESPONSE_ACCEPT, nullptr);
    // Pressing Enter declines unless the user moves to the other button.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    session->dialog = dialog;
    session->answer = answer;
    struct Pending {
        std::shared_ptr<FreeRdpSession> session;
    };
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto& session = *static_cast<Pending*>(data)->session;
            // A promise can be set only once, so whichever of this handler and the withdrawal
            // comes first clears it.
            if (session.answer) {
                session.answer->set_value(response == GTK_RESPONSE_ACCEPT);
                session.answer.reset();
            }
            // Cleared before the destroy, which disconnects this handler and can free the Pending
            // that holds the session.
            session.dialog = nullptr;
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        new Pending { session }, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags {});
    gtk_widget_show(dialog);
}

} // namespace

bool ask_about_certificate(std::shared_ptr<FreeRdpSession> const& session, FreeRdpCertificate certificate)
{
    {
        std::scoped_lock lock(session->mutex);
        session->connect_ends_by_itself = true;
    }
    // Shared because the worker may stop waiting while the posted question still has to set the
    // promise.
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    post_to_ui([session, certificate = std::move(certificate), answer]() mutable {
        ask_on_ui(session, std::move(certificate), answer);
    });
    // Wakes every 100 ms to notice a stop, since the user may leave the dialog unanswered.
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (session->stop)
            break;
    // Calling get without an answer would block, so it runs only when one is ready.
    bool const answered = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    bool const accepted = answered && future.get();
    std::scoped_lock lock(session->mutex);
    // A stop that arrives together with an acceptance still counts as a refusal, and
    // connect_ends_by_itself stays true.
    if (!accepted || session->stop)
        return false;
    session->connect_ends_by_itself = false;
    return true;
}

void withdraw_certificate_question(FreeRdpSession& session)
{
    if (session.answer) {
        session.answer->set_value(false);
        session.answer.reset();
    }
    if (session.dialog) {
        gtk_widget_destroy(session.dialog);
        session.dialog = nullptr;
    }
}
