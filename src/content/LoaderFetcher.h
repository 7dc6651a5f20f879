#pragma once
// Lets UI loaders download images by http(s) url through the process's HTTP client, with
// the answer handed back on the main thread through the dispatcher.

namespace Velmora {

void InstallLoaderFetcher();

}  // namespace Velmora
