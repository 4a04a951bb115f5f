#include "app/Application.h"
#include "app/Mainunit1.h"

int main(int argc, char** argv)
{
    Application application(argc, argv);
    try {
        const std::unique_ptr<Tmainform> form = CreateForm(mainform);
        application.Run(*form);
    } catch (...) {
        Application::ShowException(std::current_exception());
    }
    return 0;
}
