#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("valendro"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quenlix"));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
