#include "shell/assets/embedded_assets.h"
#include "shell/run/app_run.h"

#include <csignal>
#include <pthread.h>

int main(int argc, char** argv)
{
    pthread_setname_np(pthread_self(), "main");
    // Channel writers see a closed page as EPIPE, never as a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    return app_run(argc, argv, embedded_asset_table());
}
