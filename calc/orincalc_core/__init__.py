"""orincalc: the library's spreadsheet side in a live LibreOffice Calc document, through UNO."""
