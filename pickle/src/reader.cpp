namespace pickle {}
