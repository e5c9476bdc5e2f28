// uiauto SOCKET COMMAND [ARGUMENT...]: see README.md.
#include "Client.h"

int main(int argc, char** argv) {
    return uiauto::run(std::vector<std::string>(argv + 1, argv + argc));
}
