/*
 * Creates an empty QOpenGLWidget as a child, which a given parent owns and deletes as usual in Qt.
 */
#include "composition_primer/composition_primer_module.h"

#include <QOpenGLWidget>

QWidget* vorazoMakeCompositionPrimer(QWidget* parent) {
  auto* primer = new QOpenGLWidget(parent);
  primer->setGeometry(0, 0, 0, 0);
  primer->setAttribute(Qt::WA_TransparentForMouseEvents);
  primer->lower();
  return primer;
}
