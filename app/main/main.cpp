#include "app/main/LarkspurApp.h"

int main(int argc, char** argv) {
    CLarkspurApp app;
    return app.InitInstance(argc, argv);
}
