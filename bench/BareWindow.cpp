// The yardstick of the start-up benchmark: a bare Qt window of the main
// window's size that writes "painted" on its standard output after its first
// paint and ends, as larkspur does with LARKSPUR_EXIT_AFTER_FIRST_PAINT.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class CBareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().window());
        if (m_painted) return;
        m_painted = true;
        QTimer::singleShot(0, this, [this] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            close();
        });
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CBareWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
