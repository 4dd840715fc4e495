/* Tessaline skin: a Qt style sheet. The program switches the skin on when this file exists in
   its folder and hands it over as it stands. Window, frame and option colours are left to the
   program (the desktop's button-face colour); this file only shapes the controls. */

QPushButton {
    color: #1d2b33;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #dfe7ea);
    border: 1px solid #8aa0a8;
    border-radius: 4px;
    padding: 2px 8px;
}
QPushButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #cfe6e6);
    border-color: #1f8a8a;
}
QPushButton:pressed {
    background: #bcd9da;
}
QPushButton:focus {
    border: 2px solid #1f8a8a;
}

QPlainTextEdit, QLineEdit, QTreeWidget {
    background: #ffffff;
    border: 1px solid #8aa0a8;
    border-radius: 3px;
    selection-background-color: #1f8a8a;
    selection-color: #ffffff;
}

QGroupBox {
    border: 1px solid #a9b8be;
    border-radius: 4px;
    margin-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
}

QProgressBar {
    border: 1px solid #8aa0a8;
    border-radius: 3px;
    text-align: center;
    background: #ffffff;
}
QProgressBar::chunk {
    background: #5fb3b3;
}
