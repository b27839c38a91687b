#pragma once
// The two painted controls of the main window's design: a rounded rectangle that frames other
// controls, and a canvas that shows a picture as its backdrop.

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A filled rectangle with rounded corners and a border.
class RoundRectangle : public QWidget {
    Q_OBJECT
public:
    explicit RoundRectangle(QWidget* parent = nullptr);
    void setOval(QSize oval) { m_oval = oval; update(); }
    void setBorder(QColor colour, int width);
    void setFill(QColor colour);
    QSize oval() const { return m_oval; }
    QColor borderColour() const { return m_border; }
    int borderWidth() const { return m_borderWidth; }
    QColor fillColour() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_oval{24, 24};
    QColor m_border{0xCC, 0xCC, 0xCC};
    int m_borderWidth = 2;
    QColor m_fill{0xFF, 0xFF, 0xFF};
};

// A canvas whose backdrop picture is drawn at its top-left corner; without one it shows only
// the window's background.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);
    void setBackdrop(const QPixmap& picture);
    const QPixmap& backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_backdrop;
};
