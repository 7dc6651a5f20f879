/*
 * Routes the UI loaders' downloads to the HTTP client; each answer is posted through the
 * dispatcher, so done does not run on the transfer thread.
 */
#include "content/LoaderFetcher.h"

#include "content/HttpClient.h"
#include "engine/Dispatcher.h"
#include "ui/Loader.h"

namespace Velmora {

void InstallLoaderFetcher() {
  ui::Loader::fetcher = [](const std::string& url, ui::Loader::Done done) {
    HttpClient::Get().Fetch(url, [done = std::move(done)](HttpClient::Result result) {
      engine::Dispatcher::Post([done, result = std::move(result)] { done(result.error, result.body); });
    });
  };
}

}  // namespace Velmora
