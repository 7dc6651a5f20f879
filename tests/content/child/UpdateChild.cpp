// The child process of the content tests' kill trial: extracts, then runs an update from the
// given server until the parent kills it, taking only sets signed by PUBLIC_KEY when one is
// given.
//   content_update_child PACKAGED PERSISTENT URL [PUBLIC_KEY]

#include <cstdio>

#include "../ContentTestSupport.h"

int main(int argc, char** argv) {
  using namespace contenttest;
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: content_update_child PACKAGED PERSISTENT URL [PUBLIC_KEY]\n");
    return 2;
  }
  if (argc == 5) Velmora::ContentKeys::Set({Velmora::SigningKey::ReadPublic(argv[4])});
  Game game(argv[1], argv[2]);
  Statuses statuses;
  game.Launch().CheckExtractResource(statuses.Callback());
  game.StepUntil([&] { return statuses.Has("200"); });
  Statuses update;
  game.Launch().CheckUpdate(argv[3], update.Callback(), 3, 22);
  game.StepUntil([] { return false; }, std::chrono::seconds(30));
  return 0;
}
