/*
 * Paints two decorative widgets that never take the focus: a rounded rectangle with an optional
 * border, and a canvas that fills with the palette's window colour and draws a backdrop at its
 * top-left corner. Each setter stores its value and schedules a repaint.
 */
#include "designwidgets.h"

#include <QPainter>

RoundRectangle::RoundRectangle(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void RoundRectangle::setBorder(QColor colour, int width)
{
    m_border = colour;
    m_borderWidth = width;
    update();
}

void RoundRectangle::setFill(QColor colour)
{
    m_fill = colour;
    update();
}

void RoundRectangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the control's rectangle.
    const double inset = m_borderWidth / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(m_borderWidth > 0 ? QPen(m_border, m_borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(m_fill);
    // The corner radii are half the oval's width and height.
    painter.drawRoundedRect(shape, m_oval.width() / 2.0, m_oval.height() / 2.0);
}

Canvas::Canvas(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void Canvas::setBackdrop(const QPixmap& picture)
{
    m_backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_backdrop.isNull())
        painter.drawPixmap(0, 0, m_backdrop);
}
